# What the Android project (android/) packs into the APK, made by this desktop
# build because the asset generator runs on the build machine:
#   cmake --build build/release --target tarvix_android_content
# fills build/release/android/ with
#   assets/    the content folder as installed in share/tarvix (the source
#              tree's content with the art and sound this build generated) and the font
#   res/       the launcher icons, drawn from the same recipe as the desktop's
set(_tarvix_android ${CMAKE_BINARY_DIR}/android)
set(_tarvix_android_densities mdpi:48 hdpi:72 xhdpi:96 xxhdpi:144 xxxhdpi:192)
set(_tarvix_android_sizes)
set(_tarvix_android_copies)
set(_tarvix_android_icons)
foreach(entry IN LISTS _tarvix_android_densities)
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 density)
  list(GET pair 1 px)
  list(APPEND _tarvix_android_sizes ${px})
  set(icon ${_tarvix_android}/res/mipmap-${density}/ic_launcher.png)
  list(APPEND _tarvix_android_icons ${icon})
  list(APPEND _tarvix_android_copies
    COMMAND ${CMAKE_COMMAND} -E copy ${_tarvix_android}/icons/${px}x${px}/apps/ic_launcher.png ${icon})
endforeach()
list(JOIN _tarvix_android_sizes "," _tarvix_android_sizes)
add_custom_command(OUTPUT ${_tarvix_android_icons}
  COMMAND tarvix_assetgen icons ${CMAKE_SOURCE_DIR}/packaging/icon/tarvix.json --name ic_launcher
          --out ${_tarvix_android}/icons --sizes ${_tarvix_android_sizes} --recipes ${CMAKE_SOURCE_DIR}/assets/recipes
  ${_tarvix_android_copies}
  DEPENDS tarvix_assetgen ${CMAKE_SOURCE_DIR}/packaging/icon/tarvix.json
  COMMENT "Drawing the Android launcher icons"
  VERBATIM)

# The content is copied afresh each time (it is small), so a removed file
# does not linger in the APK.
add_custom_target(tarvix_android_content
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_tarvix_android}/assets
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${_tarvix_android}/assets
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_tarvix_android}/assets/recipes ${_tarvix_android}/assets/generated
          ${_tarvix_android}/assets/CMakeLists.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${TARVIX_GENERATED_CONTENT_DIR}/generated ${_tarvix_android}/assets/generated
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tarvix_android}/assets/fonts
  COMMAND ${CMAKE_COMMAND} -E copy ${TARVIX_FONT_DIR}/DejaVuSans-Bold.ttf ${TARVIX_FONT_DIR}/DejaVuSans.ttf
          ${_tarvix_android}/assets/fonts/
  DEPENDS ${_tarvix_android_icons} tarvix_generated_assets
  COMMENT "Gathering the APK's content in ${_tarvix_android}"
  VERBATIM)
