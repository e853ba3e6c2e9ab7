// Resources (`resources/`)
// - `strings/<lang>.txt` (1033, 1031, 1028, 2052): `id<TAB>text` lines, escapes `\n`, `\t`, `\r`, `\\`. The
//   host tool `vx_string_gen` compiles them into UTF-16 tables at build time; a malformed line fails the
//   build. A control character becomes a `\x` escape that closes its literal (`" u"` follows, with the space
//   that keeps the next literal from reading as a suffix). `vxres::LookupString(id, lang, out)` works by
//   exact language only, without fall-back; a missing id is missing.
// - Names: `strings/names.txt` (`id<TAB>Name`) names every string id, the last column of `images.txt` every
//   image; `vx_string_gen --ids` and `vx_image_gen --ids` write `resources/StringIds.h` (`kStrName`) and
//   `resources/ImageIds.h` (`kImgName`, `kImageLanguage`) into the build tree, on the include path of
//   whatever links `vx_resources`. An id without a name in any language, a name given twice or not an
//   identifier, or a name whose id is in no table fails the build (`IdNames_test`).
// - `images/images.txt`: one line per image (type, id, size, kind, colours, shape). The host tool
//   `vx_image_gen` draws each with QPainter and embeds it as PNG; `vxres::LookupImage(type, id, lang, ...)`
//   finds images under language 1033 only. Pure green marks what keyed controls leave undrawn; an image keyed
//   on it is drawn on a transparent ground and then made two-valued (a pixel at least half covered is wholly
//   the drawing, any other wholly the key), so an anti-aliased edge leaves no green seam; dialog pictures are
//   the dialog key colour (RGB EC E9 D8) outside their panel. Type `ICON` holds icon resources (the program
//   icon 103), stored as PNG like the others. The build also leaves each image as a file
//   (`build/…/resources/images/<TYPE>_<id>.png`), and `vx_image_gen --draw` draws one square image at another
//   size (1–1024 px; anything else, an unknown or a non-square image writes nothing and fails): the desktop
//   icons.
// - Dialog pictures with a title band (`dialog:<band>`; a 2-pixel edge follows the band): the band ends above
//   the first row where the dialog places body text, so that only the white title line stands on it (on the
//   main dialog also the close button and the My Runs totals). Image 106, the main dialog's (and the
//   connect-status prompt's), has its band and edge end at y 95, since the pages place text from y 97; prompt
//   picture 513 and share picture 490 end theirs at y 42. Image 106 is 720 by 520: as wide as the farthest
//   page control (the version line, to x 720) and as tall as the navigation bar along its bottom edge (to y
//   499) with the panel's corner under it. A button picture is as wide as its caption needs in every language
//   (the Share with friend faces 712-714, 90 by 20), since a button takes its picture's size.
//   `ImageTable_test` holds the band rows and the sizes.
// - A picture shows what its place says: the device picture 477 (upload prompt, device mismatch, log-out
//   confirmation and error) and the side picture 118 are the monitor as it is (only the connect-status
//   picture 129 of a disconnected monitor is crossed out); the home page's goal track 218 (`track:A,B`)
//   covers only the columns under the marker's travel (page x 460 to 622), so nothing done stands at its
//   start and done at its end.
// - `platform/` may not include `resources/`, so the table installs itself: `resources/startup/
//   ProgramStringTable.cpp` is an interface source of `vx_resources`, compiled into every executable that
//   links it (not into the library, where the linker would leave its initialiser out), and plugs
//   `vxres::LookupString` into `vxwin::SetStringTableLookup` before `main`. Tests may still put a table of
//   their own in place and restore the previous one.

#pragma once

// The program's own resources: the string table in four languages and the images,
// both compiled in. Lookups are by exact language; there is no fall-back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vxres
{
// The text of a string id in exactly that language (no fall-back to another one).
// False, with out left as it was, when the language has no text for the id.
bool LookupString(unsigned id, unsigned short lang, std::u16string &out);

// The encoded bytes (PNG) of an image resource of the type ("PNG", "BITMAP" or "ICON"), id and
// language. The bytes stay valid for the life of the program. Images are stored under
// language 1033 only.
bool LookupImage(std::u16string_view type, unsigned id, unsigned short lang, const unsigned char **data,
                 std::size_t *size);

// What the tables hold (for checks of their completeness).
std::vector<unsigned short> StringLanguages();
std::vector<unsigned> StringIds(unsigned short lang);

struct ImageKey
{
    std::u16string type;
    unsigned id;
    unsigned short lang;
};
std::vector<ImageKey> ImageKeys();
} // namespace vxres
