// tarvix_assetgen: makes the game's sprites (PNG) and sounds (WAV) from the
// recipes in assets/recipes/, and keeps the manifest's file fields in step.
//
//   tarvix_assetgen sprite RECIPE OUT.png [--fonts DIR] [--depfile FILE]
//   tarvix_assetgen sound RECIPE OUT.wav [--depfile FILE]
//   tarvix_assetgen all --recipes DIR --out DIR [--fonts DIR]
//   tarvix_assetgen icons RECIPE --name NAME --out DIR --sizes 16,32,... [--recipes DIR] [--fonts DIR] [--depfile FILE]
//   tarvix_assetgen manifest --recipes DIR --manifest FILE (--check [--stamp FILE] | --update)
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "assetgen/manifest.h"
#include "assetgen/output_file.h"
#include "assetgen/picture.h"
#include "assetgen/recipe.h"
#include "assetgen/sprite.h"
#include "assetgen/synth.h"
#include "assetgen/wav_writer.h"

namespace fs = std::filesystem;
using namespace tarvix::assetgen;

namespace {

std::string DepEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Writes one rule, the output followed by each file read, one to a continued line. An empty
// depfile path means none was asked for. The target keeps the caller's spelling, while the files
// read are made absolute.
void WriteDepfile(const fs::path& depfile, const std::string& output, const std::vector<fs::path>& used) {
  if (depfile.empty()) return;
  std::string text = DepEscape(output) + ":";
  std::vector<std::string> seen;
  for (const fs::path& p : used) {
    // Normalizing lets two spellings of one path, such as "x/../b.json" and "b.json", count as the
    // same file. It works on the text alone, so symbolic links are not followed.
    const std::string s = fs::absolute(p).lexically_normal().string();
    if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
    seen.push_back(s);
    text += " \\\n  " + DepEscape(s);
  }
  text += "\n";
  WriteFile(depfile, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Goes up two levels: "assets/recipes/sprites/a.json" gives "assets/recipes". For "sprites/a.json"
// the result is empty, and a path joined to it starts from the current folder.
fs::path DefaultRoot(const fs::path& recipe) { return recipe.parent_path().parent_path(); }

// Rendering comes first, so a recipe that throws leaves an existing picture and depfile as they
// were. The depfile comes last and so describes a picture already in place.
void MakeSprite(const fs::path& recipe, const fs::path& out, const fs::path& root, const fs::path& fonts,
                const fs::path& depfile) {
  const SpriteResult r = RenderSprite(recipe, SpriteOptions{root, fonts});
  WriteFile(out, PngOf(r.picture));
  WriteDepfile(depfile, out.string(), r.used);
}

void MakeSound(const fs::path& recipe, const fs::path& out, const fs::path& depfile) {
  const SoundResult r = RenderSound(recipe);
  WriteFile(out, EncodeWav(r.sound));
  WriteDepfile(depfile, out.string(), r.used);
}

// Icons in the freedesktop icon theme layout: OUT/NxN/apps/NAME.png for each
// size, all from one square recipe, so every size shows the same picture.
void MakeIcons(const fs::path& recipe, const std::string& name, const fs::path& outDir, const std::vector<int>& sizes,
               const fs::path& root, const fs::path& fonts, const fs::path& depfile) {
  // Gathers the files read for all sizes. Each size renders the recipe again, so the same paths
  // recur; WriteDepfile drops the repeats.
  std::vector<fs::path> used;
  std::string outputs;
  for (int px : sizes) {
    SpriteOptions options{root, fonts, std::make_pair(px, px)};
    const SpriteResult r = RenderSprite(recipe, options);
    const std::string folder = std::to_string(px) + "x" + std::to_string(px);
    const fs::path out = outDir / folder / "apps" / (name + ".png");
    fs::create_directories(out.parent_path());
    WriteFile(out, PngOf(r.picture, tarvix::platform::PngCompression::Smallest));
    used.insert(used.end(), r.used.begin(), r.used.end());
    // Keeps the first size's file as the depfile target, so the order of the sizes matters: 16,32
    // gives the 16x16 file, 32,16 the 32x32 one.
    if (outputs.empty()) outputs = out.string();
  }
  // One depfile target stands for the whole set: the build names the first file as its output.
  WriteDepfile(depfile, outputs, used);
}

// A missing folder gives an empty list instead of an error, so a recipe tree may hold sprites
// alone or sounds alone. Subfolders are not searched.
std::vector<fs::path> JsonFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  if (!fs::is_directory(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path());
  }
  // Directory iteration has no set order; sorting makes the job order the same on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// The work list is complete before the first thread starts and is not changed after that, so the
// workers read it without a lock. One failed recipe does not stop the others; it turns the exit
// status to 1 at the end.
int RunAll(const fs::path& root, const fs::path& outDir, const fs::path& fonts, unsigned jobs) {
  struct Job {
    fs::path recipe;
    fs::path out;
    bool sprite;
  };
  std::vector<Job> work;
  for (const fs::path& r : JsonFiles(root / "sprites")) work.push_back({r, outDir / "sprites" / (r.stem().string() + ".png"), true});
  for (const fs::path& r : JsonFiles(root / "sounds")) work.push_back({r, outDir / "sounds" / (r.stem().string() + ".wav"), false});
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  std::mutex printing;
  const auto start = std::chrono::steady_clock::now();
  auto worker = [&] {
    // Each next++ hands out an index no other thread gets. With three files and two threads, 0, 1
    // and 2 are worked on, then 3 and 4 each end one thread's loop.
    for (std::size_t i = next++; i < work.size(); i = next++) {
      const auto t0 = std::chrono::steady_clock::now();
      // An exception that left a thread's function would end the whole program, so it is caught
      // here, reported and counted.
      try {
        if (work[i].sprite) {
          MakeSprite(work[i].recipe, work[i].out, root, fonts, {});
        } else {
          MakeSound(work[i].recipe, work[i].out, {});
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // Taken after the file is made, so threads wait for each other only while printing. The
        // error branch uses the same mutex, which keeps the lines of both streams from mixing.
        const std::lock_guard<std::mutex> lock(printing);
        std::cout << "  " << work[i].out.string() << "  (" << static_cast<int>(ms) << " ms)\n";
      } catch (const std::exception& e) {
        ++failures;
        const std::lock_guard<std::mutex> lock(printing);
        std::cerr << "tarvix_assetgen: " << e.what() << "\n";
      }
    }
  };
  std::vector<std::thread> threads;
  // --jobs 0 still gets one thread. Threads beyond the number of files find no index left and
  // finish.
  for (unsigned t = 0; t < std::max(1u, jobs); ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Counts the files attempted, including those that failed.
  std::cout << work.size() << " files in " << s << " s\n";
  return failures > 0 ? 1 : 0;
}

}  // namespace

// Exit status 0 means done, 1 that the work failed or the manifest differs, and 2 that the command
// line was wrong.
int main(int argc, char** argv) {
  CLI::App app{"Makes Tarvix's sprites and sounds from recipes"};
  // Exactly one subcommand per run, which is why several of them can bind their options to the
  // same variables below.
  app.require_subcommand(1);
  // An empty root later means that --recipes was not given, and an empty depfile or stamp that
  // none is wanted.
  fs::path recipe, out, fonts = "/usr/share/fonts/truetype/dejavu", depfile, root, manifest, stamp;
  std::string prefix = "generated";
  bool check = false, update = false;
  // hardware_concurrency may return 0 when the number is not known.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

  CLI::App* sprite = app.add_subcommand("sprite", "Draw one sprite recipe into a PNG file");
  sprite->add_option("recipe", recipe, "Sprite recipe (JSON)")->required();
  sprite->add_option("output", out, "PNG file to write")->required();
  sprite->add_option("--recipes", root, "Recipe folder that \"use\" paths start from (default: the recipe's grandparent)");
  sprite->add_option("--fonts", fonts, "Folder of the fonts that text layers name");
  sprite->add_option("--depfile", depfile, "Also write the recipe files read, as a make-style depfile");

  CLI::App* sound = app.add_subcommand("sound", "Play one sound recipe into a WAV file");
  sound->add_option("recipe", recipe, "Sound recipe (JSON)")->required();
  sound->add_option("output", out, "WAV file to write")->required();
  sound->add_option("--depfile", depfile, "Also write the recipe files read, as a make-style depfile");

  CLI::App* all = app.add_subcommand("all", "Make every sprite and sound of a recipe folder");
  all->add_option("--recipes", root, "Recipe folder (holding sprites/ and sounds/)")->required();
  all->add_option("--out", out, "Output folder (sprites/ and sounds/ are made in it)")->required();
  all->add_option("--fonts", fonts, "Folder of the fonts that text layers name");
  all->add_option("--jobs", jobs, "Files made at once");

  std::string iconName;
  std::vector<int> iconSizes;
  CLI::App* icons = app.add_subcommand("icons", "Draw one square recipe as desktop icons at several sizes");
  icons->add_option("recipe", recipe, "Sprite recipe (JSON)")->required();
  icons->add_option("--name", iconName, "Icon name (the file name without .png)")->required();
  icons->add_option("--out", out, "Icon theme folder (NxN/apps/NAME.png are made in it)")->required();
  // The delimiter splits "16,32,48" into three values, and the range check applies to each.
  icons->add_option("--sizes", iconSizes, "Sizes in pixels")->delimiter(',')->required()->check(CLI::Range(1, 8192));
  icons->add_option("--recipes", root, "Recipe folder that \"use\" paths start from (default: the recipe's grandparent)");
  icons->add_option("--fonts", fonts, "Folder of the fonts that text layers name");
  icons->add_option("--depfile", depfile, "Also write the recipe files read, as a make-style depfile");

  CLI::App* man = app.add_subcommand("manifest", "Check or set the manifest's image, file and length fields");
  man->add_option("--recipes", root, "Recipe folder (holding sprites/ and sounds/)")->required();
  man->add_option("--manifest", manifest, "The manifest (assets/manifest.json)")->required();
  man->add_option("--prefix", prefix, "Folder of the generated files, relative to the manifest's");
  man->add_flag("--check", check, "Fail, listing the differences, if the manifest does not match the recipes");
  man->add_flag("--update", update, "Set the fields from the recipes");
  man->add_option("--stamp", stamp, "With --check: touch this file when the manifest matches");

  try {
    // Asking for help also arrives as an exception. CallForHelp is a kind of ParseError, so its
    // handler has to stand first, or help would be reported as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "tarvix_assetgen: " << e.what() << "\n(see tarvix_assetgen --help)\n";
    return 2;
  }

  try {
    if (sprite->parsed()) {
      MakeSprite(recipe, out, root.empty() ? DefaultRoot(recipe) : root, fonts, depfile);
    } else if (icons->parsed()) {
      MakeIcons(recipe, iconName, out, iconSizes, root.empty() ? DefaultRoot(recipe) : root, fonts, depfile);
    } else if (sound->parsed()) {
      MakeSound(recipe, out, depfile);
    } else if (all->parsed()) {
      return RunAll(root, out, fonts, jobs);
    } else if (man->parsed()) {
      // Equal flags cover both mistakes at once: neither given and both given.
      if (check == update) {
        std::cerr << "tarvix_assetgen manifest: give --check or --update\n";
        return 2;
      }
      // Reads the recipes before the manifest is opened, so a recipe that cannot be read stops an
      // update before it changes anything.
      const Expectations expected = ReadExpectations(root, prefix);
      if (update) {
        const int changed = UpdateManifest(manifest, expected);
        std::cout << manifest.string() << ": " << changed << " field(s) set\n";
        return 0;
      }
      const std::vector<std::string> problems = CheckManifest(manifest, expected);
      for (const std::string& p : problems) std::cerr << p << "\n";
      if (!problems.empty()) {
        std::cerr << "(tarvix_assetgen manifest --update --recipes " << root.string() << " --manifest "
                  << manifest.string() << " sets them)\n";
        // Returns before the stamp is written, so a stamp stands for a manifest that matched when
        // it was made.
        return 1;
      }
      // Writes an empty file. WriteFile moves a new file into place, so the stamp gets a fresh
      // modification time even if it existed before.
      if (!stamp.empty()) WriteFile(stamp, {});
    }
  } catch (const RecipeError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tarvix_assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
