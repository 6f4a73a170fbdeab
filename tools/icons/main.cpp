// pondle-icons: renders the game's own art to PNG files.
//   pondle-icons OUTDIR            the app icons icon-32.png, icon-192.png and icon-512.png
//   pondle-icons --sheet FILE.png  every catalog sprite on one contact sheet (for looking at the art)
#include "PngWriter.h"
#include "art/Catalog.h"
#include "art/SpriteArt.h"
#include "cli/CommandLine.h"
#include <algorithm>
#include <cstdio>
#include <string>

using namespace pondle;

// The icon: the game's emblem on a round pond-coloured tile.
static art::Picture Icon(int size) {
  art::Picture back = art::SpriteArt::Draw("bg/game", size);
  // Integer arithmetic: 86 percent of 512 is 440, and of 32 is 27.
  art::Picture logo = art::SpriteArt::Draw("logo/pond", size * 86 / 100);
  art::Picture out;
  out.width = out.height = size;
  out.rgba.assign(std::size_t(size) * std::size_t(size) * 4, 0);
  int offset = (size - logo.width) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* d = &out.rgba[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
      // Takes the middle rows of a background taller than the icon, but columns from the left
      // edge. The index stays in range only while the background is at least size pixels wide and
      // high.
      const std::uint8_t* b =
          &back.rgba[(std::size_t(y + (back.height - size) / 2) * std::size_t(back.width) + std::size_t(x)) * 4];
      float r = b[0], g = b[1], bl = b[2];
      // Maps the icon pixel into the emblem, which sits size / 40 above the centre line: 12 pixels
      // at 512, 4 at 192 and none at 32. Positions outside the emblem fail the test below and keep
      // the background colour.
      int lx = x - offset, ly = y - offset + size / 40;
      if (lx >= 0 && ly >= 0 && lx < logo.width && ly < logo.height) {
        const std::uint8_t* l = &logo.rgba[(std::size_t(ly) * std::size_t(logo.width) + std::size_t(lx)) * 4];
        // Straight alpha blending: 0 leaves the background, 1 replaces it with the emblem's
        // colour.
        float a = l[3] / 255.0f;
        r = r * (1 - a) + l[0] * a, g = g * (1 - a) + l[1] * a, bl = bl * (1 - a) + l[2] * a;
      }
      // Alpha is always 255, so EncodePng can store the icon as RGB.
      d[0] = std::uint8_t(r), d[1] = std::uint8_t(g), d[2] = std::uint8_t(bl), d[3] = 255;
    }
  return out;
}

static art::Picture Sheet(int cell) {
  const auto& names = art::SpriteNames();
  // Rounds up, with one cell more than there are names: 24 names need 25 cells, so (24 + 1 + 11) /
  // 12 gives 3 rows.
  int columns = 12, rows = int((names.size() + 1 + columns - 1) / columns);
  art::Picture out;
  out.width = columns * cell;
  out.height = rows * cell;
  // Cells left over in the last row are never painted and stay fully transparent.
  out.rgba.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);
  // Runs one step past the last name on purpose; that extra cell shows what Draw returns for
  // "no/such", a name not taken from the list.
  for (std::size_t i = 0; i <= names.size(); ++i) {
    art::Picture p =
        i < names.size() ? art::SpriteArt::Draw(names[i], cell - 8) : art::SpriteArt::Draw("no/such", cell - 8);
    int cx = int(i % std::size_t(columns)) * cell, cy = int(i / std::size_t(columns)) * cell;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        std::uint8_t* d = &out.rgba[(std::size_t(cy + y) * std::size_t(out.width) + std::size_t(cx + x)) * 4];
        // Squares of 8 pixels in two light greys, so that transparent parts of a sprite can be
        // told from painted ones.
        bool check = ((x / 8) + (y / 8)) % 2;
        float r = check ? 200 : 230, g = r, b = check ? 210 : 240;
        // Nearest-pixel scaling stretches the picture over the whole cell, whatever its
        // proportions. As x is below cell, px stays below p.width: for a width of 104 in a cell of
        // 112, x = 111 gives 103.
        int px = x * p.width / cell, py = y * p.height / cell;
        const std::uint8_t* s = &p.rgba[(std::size_t(py) * std::size_t(p.width) + std::size_t(px)) * 4];
        float a = s[3] / 255.0f;
        d[0] = std::uint8_t(r * (1 - a) + s[0] * a), d[1] = std::uint8_t(g * (1 - a) + s[1] * a);
        d[2] = std::uint8_t(b * (1 - a) + s[2] * a), d[3] = 255;
      }
  }
  return out;
}

int main(int argc, char** argv) {
  std::string outDir, sheet;
  CLI::App app{"Renders the game's own art to PNG files: the app icons icon-32.png, icon-192.png and icon-512.png "
               "into OUTDIR, or "
               "with --sheet every sprite on one contact sheet."};
  cli::UseToolConventions(app, "pondle-icons");
  CLI::Option* dirOption = app.add_option("OUTDIR", outDir, "folder to write the app icons into");
  CLI::Option* sheetOption = app.add_option("--sheet", sheet, "write the contact sheet to FILE.png instead");
  dirOption->excludes(sheetOption);
  // Giving both options is refused by excludes; this callback covers giving neither. Throwing a
  // CLI11 error during parsing makes it a command-line error like the others.
  app.callback([&] {
    if (!dirOption->count() && !sheetOption->count()) throw CLI::RequiredError("OUTDIR or --sheet FILE.png");
  });
  if (int status = cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  if (!sheet.empty()) {
    if (!tools::WriteFile(sheet, tools::EncodePng(Sheet(112))))
      return std::fprintf(stderr, "pondle-icons: cannot write %s\n", sheet.c_str()), 1;
    return 0;
  }
  // 32 px: the page's own icon (a browser fetches it with every first visit: 192 px would be 20 KB of it)
  for (int size : {32, 192, 512}) {
    std::string path = outDir + "/icon-" + std::to_string(size) + ".png";
    // Stops at the first failure; icons already written stay in the folder.
    if (!tools::WriteFile(path, tools::EncodePng(Icon(size))))
      return std::fprintf(stderr, "pondle-icons: cannot write %s\n", path.c_str()), 1;
  }
  return 0;
}
