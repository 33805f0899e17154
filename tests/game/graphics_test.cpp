/*
 * Checks reading and saving the graphics section of a settings file, using real files in a
 * temporary folder. Reading returns JSON with the card description and an ordered list of key,
 * value and type, and saving takes names with new values. Both sides recognise the same elements,
 * so one that the reader leaves out is also left alone by a save. A save checks the values before
 * it writes: one bad value leaves the file and its folder as they were, and a successful save adds
 * a backup.
 */
#include "game/graphics.h"

#include <gtest/gtest.h>

#include "game_test_util.h"

namespace ovk::game {
namespace {

using gametest::namesStartingWith;
using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;

// Tessellation with value 3 lies outside the section and must never be read or changed. Inside it,
// LodScale (two spaces), Extra (a second attribute) and Open (a separate closing tag) do not have
// the accepted shape. No space or a tab before the closing slash is accepted, and the repeated
// Tessellation gives two entries.
const std::string kFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Settings>\r\n"
    "  <Tessellation value=\"3\" />\r\n"
    "  <graphics>\r\n"
    "    <Tessellation value=\"2\" />\r\n"
    "    <Shadow_SoftShadows value=\"true\"/>\r\n"
    "    <LodScale  value=\"1.000000\" />\r\n"
    "    <Extra value=\"1\" other=\"2\" />\r\n"
    "    <Open value=\"4\"></Open>\r\n"
    "    <!-- comment -->\r\n"
    "    <Name value=\"text\" />\r\n"
    "    <Tessellation value=\"2\" />\r\n"
    "    <CityDensity value=\"\"\t/>\r\n"
    "  </graphics>\r\n"
    "  <VideoCardDescription>NVIDIA GeForce RTX 3060</VideoCardDescription>\r\n"
    "</Settings>\r\n";

TEST(Graphics, ReadsSectionInOrderWithTypes) {
  TempDir dir;
  std::string path = dir / "gta5_settings.xml";
  writeFile(path, kFile);
  auto r = gameReadGraphics(path);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["gpu"], "NVIDIA GeForce RTX 3060");
  // The type follows the current value: "true" gives bool, while "text" and the empty value fall
  // back to number. Values stay strings, and a repeated key is listed each time in file order.
  const auto want = nlohmann::json::parse(R"([
    {"key":"Tessellation","value":"2","type":"number"},
    {"key":"Shadow_SoftShadows","value":"true","type":"bool"},
    {"key":"Name","value":"text","type":"number"},
    {"key":"Tessellation","value":"2","type":"number"},
    {"key":"CityDensity","value":"","type":"number"}])");
  EXPECT_EQ((*r)["values"], want);
}

TEST(Graphics, EmptySectionNoCardAndNoSection) {
  TempDir dir;
  std::string path = dir / "gta5_settings.xml";
  // A section without elements is a success with an empty list, and a missing card description
  // gives an empty string.
  writeFile(path, "<graphics>\n</graphics>\n");
  auto r = gameReadGraphics(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dump(), R"({"gpu":"","values":[]})");

  // The similar name "graphic" must not pass for the section.
  writeFile(path, "<Settings><graphic></graphic></Settings>");
  auto read = gameReadGraphics(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "Bagian <graphics> tidak ditemukan di gta5_settings.xml.");
  // Even a save with no settings needs the section.
  auto save = gameSaveGraphics(path, {});
  ASSERT_FALSE(save);
  EXPECT_EQ(save.error().message, "Bagian <graphics> tidak ditemukan di gta5_settings.xml.");

  auto missing = gameReadGraphics(dir / "none.xml");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
}

TEST(Graphics, ValueRules) {
  struct Case {
    std::string oldValue, newValue;
    bool accepted;
  };
  // The old value picks the rule. Over "true" only the exact lower-case words count, so "1" and
  // "True" fail. Over the other old values here, even "text" or an empty one, the new value must
  // be a plain decimal: an optional minus, digits, and a fraction only with digits on both sides
  // of the point. Thirty-two digits pass and thirty-three do not.
  const std::vector<Case> cases = {
      {"true", "false", true},
      {"true", "1", false},
      {"true", "True", false},
      {"true", "", false},
      {"2", "-1.25", true},
      {"2", "0", true},
      {"2", "+1", false},
      {"2", "1e3", false},
      {"2", ".5", false},
      {"2", "5.", false},
      {"2", std::string(32, '9'), true},
      {"2", std::string(33, '9'), false},
      {"text", "7", true},
      {"text", "words", false},
      {"", "true", false},
      {"1", "-", false},
  };
  TempDir dir;
  std::string path = dir / "gta5_settings.xml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oldValue + " -> " + c.newValue);
    // With one element in the file, comparing all the bytes shows that nothing but the value
    // moved.
    std::string before = "<graphics>\n  <V value=\"" + c.oldValue + "\" />\n</graphics>\n";
    writeFile(path, before);
    auto st = gameSaveGraphics(path, {{"V", c.newValue}});
    EXPECT_EQ(bool(st), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(readFile(path), "<graphics>\n  <V value=\"" + c.newValue + "\" />\n</graphics>\n");
    } else {
      EXPECT_EQ(st.error().message, "Nilai V tidak valid.");
      EXPECT_EQ(readFile(path), before);
    }
  }
}

TEST(Graphics, SaveChangesOnlyWhatIsAsked) {
  TempDir dir;
  std::string path = dir / "gta5_settings.xml";
  writeFile(path, kFile);
  // Names without a listed element are skipped before their values are checked. The "x" given for
  // the lower-case name would otherwise fail the whole save.
  ASSERT_TRUE(gameSaveGraphics(path, {{"Tessellation", "0"},
                                      {"Shadow_SoftShadows", "false"},
                                      {"tessellation", "x"},  // names compare exactly: ignored
                                      {"LodScale", "2"},      // not a listed element: ignored
                                      {"Extra", "9"},
                                      {"Open", "9"},
                                      {"Missing", "1"}}));
  std::string want = kFile;
  // Replaces the first match only. After one call the first copy no longer matches, so an
  // identical second call reaches the second copy.
  auto swap = [&](const std::string& from, const std::string& to) {
    auto at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  swap("    <Tessellation value=\"2\" />", "    <Tessellation value=\"0\" />");
  swap("    <Tessellation value=\"2\" />", "    <Tessellation value=\"0\" />");  // both copies
  swap("<Shadow_SoftShadows value=\"true\"/>", "<Shadow_SoftShadows value=\"false\"/>");
  EXPECT_EQ(readFile(path), want);  // the element outside the section and CR LF untouched
  EXPECT_EQ(namesStartingWith(dir.path(), "gta5_settings.xml.ovk-backup-").size(), 1u);

  // No change at all still rewrites, with a backup.
  ASSERT_TRUE(gameSaveGraphics(path, {{"Missing", "1"}}));
  EXPECT_EQ(readFile(path), want);
  EXPECT_EQ(namesStartingWith(dir.path(), "gta5_settings.xml.ovk-backup-").size(), 2u);
}

TEST(Graphics, LastFailingSettingIsNamedAndNothingWritten) {
  TempDir dir;
  std::string path = dir / "gta5_settings.xml";
  writeFile(path, kFile);
  // Two values are bad here. Shadow_SoftShadows comes earlier in the file and CityDensity later,
  // so the error names CityDensity although it stands first in the request. The valid Name is not
  // written either.
  auto st = gameSaveGraphics(path, {{"CityDensity", "x"}, {"Shadow_SoftShadows", "1"}, {"Name", "3"}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Nilai CityDensity tidak valid.");
  EXPECT_EQ(readFile(path), kFile);
  EXPECT_TRUE(namesStartingWith(dir.path(), "gta5_settings.xml.ovk-backup-").empty());
}

}  // namespace
}  // namespace ovk::game
