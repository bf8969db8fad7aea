/*
 * Fills a registry with the built-in widget types, so that scene content can create them by name
 * and set the fields listed here. Each statement registers one type and chains its fields onto the
 * binding that RegisterType returns; the C++ type of a member picks how its value is read.
 * Registering a name again empties its field list first, so a second call does not double the
 * fields.
 */
#include "platform/content/engine_components.h"

#include "platform/content/field_binding.h"
#include "platform/widgets/audio_source.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/pointer.h"
#include "platform/widgets/sprite_renderer.h"
#include "platform/widgets/ui.h"

namespace tarvix::platform {

void RegisterEngineComponents(ComponentRegistry& registry) {
  RegisterType<SpriteRenderer>(registry)
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder)
      .Field("colour", &SpriteRenderer::colour);
  RegisterType<Camera>(registry)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("backgroundColour", &Camera::backgroundColour);
  // Types without content fields are still registered, so they can be created by name.
  RegisterType<AudioListener>(registry);
  RegisterType<PointerRaycaster>(registry);
  RegisterType<BoxCollider2D>(registry).Field("size", &BoxCollider2D::size).Field("offset", &BoxCollider2D::offset);
  RegisterType<Canvas>(registry)
      .Field("referenceWidth", &Canvas::referenceWidth)
      .Field("referenceHeight", &Canvas::referenceHeight)
      .Field("sortingOrder", &Canvas::sortingOrder);
  RegisterType<UiRect>(registry).Field("size", &UiRect::size).Field("fillsScreen", &UiRect::fillsScreen);
  RegisterType<TextLabel>(registry)
      .Field("text", &TextLabel::text)
      .Field("fontSize", &TextLabel::fontSize)
      .Field("colour", &TextLabel::colour)
      .Field("align", &TextLabel::align)
      .Field("shader", &TextLabel::shader);
  // The fill amount goes through SetFillAmount rather than a member pointer, so the setter's own
  // handling also applies to values from content.
  RegisterType<Image>(registry)
      .Field("sprite", &Image::sprite)
      .Field("colour", &Image::colour)
      .Field("filled", &Image::filled)
      .Custom("fillAmount", [](Image& image, const FieldSource& source) { image.SetFillAmount(source.Float()); });
  RegisterType<Button>(registry).Field("interactable", &Button::interactable);
  RegisterType<CanvasGroup>(registry).Field("alpha", &CanvasGroup::alpha);
  RegisterType<AudioSource>(registry).Field("clip", &AudioSource::clip).Field("loop", &AudioSource::loop);
}

}  // namespace tarvix::platform
