// OBS's remote-control settings file: reading and switching the server on.
#include <gtest/gtest.h>

#include <filesystem>

#include "hilfe/umgebung.h"
#include "live/einstellung.h"
#include "live/ws.h"

namespace quorva::live {
namespace {

namespace fs = std::filesystem;

std::string datei(const test::TempOrdner& o) { return o / "plugin_config/obs-websocket/config.json"; }

// Exactly 24 digits, lowercase only: this is how a generated password is told from one that was
// kept, such as "abc" or "pw".
bool istHex24(const std::string& s) {
  return s.size() == 24 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(WsEinstellung, FehlendeDateiGibtSechsSchluessel) {
  test::TempOrdner o;
  auto g = leseWS(o.pfad());
  // A missing file leaves both the parsed settings and the raw JSON unset, without an error of its
  // own.
  EXPECT_FALSE(g.einstellung);
  EXPECT_FALSE(g.roh);
  ASSERT_TRUE(WSEinschalten(o.pfad()));
  std::string text = test::leseAlles(datei(o));
  // The file ends at the closing brace, with no newline after it; the full-text comparison in the
  // next test relies on the same form.
  EXPECT_NE(text.back(), '\n');
  auto j = leseJson(text);
  ASSERT_TRUE(j);
  std::vector<std::string> schluessel;
  for (auto& [k, v] : j->felder()) schluessel.push_back(k);
  // The vector comparison checks the order as well as the names, so the keys have to come out
  // sorted.
  EXPECT_EQ(schluessel, (std::vector<std::string>{"alerts_enabled", "auth_required", "first_load", "server_enabled",
                                                  "server_password", "server_port"}));
  EXPECT_FALSE((*j)["alerts_enabled"].wahr());
  EXPECT_TRUE((*j)["auth_required"].wahr());
  EXPECT_FALSE((*j)["first_load"].wahr());
  EXPECT_TRUE((*j)["server_enabled"].wahr());
  EXPECT_TRUE(istHex24((*j)["server_password"].text())) << text;
  EXPECT_EQ((*j)["server_port"].zahlText(), "4455");
  EXPECT_NE(text.find("\n    \"auth_required\": true,"), std::string::npos) << text;
  // The temporary file written beside the target must be gone after a successful write.
  EXPECT_FALSE(fs::exists(datei(o) + ".rirevedud.tmp"));

  auto g2 = leseWS(o.pfad());
  ASSERT_TRUE(g2.einstellung);
  EXPECT_TRUE(g2.einstellung->ServerEnabled);
  EXPECT_EQ(g2.einstellung->ServerPort, 4455);
}

TEST(WsEinstellung, VorhandeneWerteBleiben) {
  test::TempOrdner o;
  // The keys are out of order, one is unknown, and 1.50 has a trailing zero that a detour through
  // a double would lose.
  o.schreibe("plugin_config/obs-websocket/config.json",
             R"({"server_port": 4460, "server_password": "abc", "server_enabled": false, "auth_required": false,)"
             R"( "zusatz": {"x": 1.50}, "alerts_enabled": true})");
  auto g = leseWS(o.pfad());
  ASSERT_TRUE(g.einstellung);
  EXPECT_EQ(g.einstellung->ServerPort, 4460);
  EXPECT_EQ(g.einstellung->ServerPassword, "abc");
  EXPECT_FALSE(g.einstellung->ServerEnabled);
  EXPECT_TRUE(g.einstellung->AlertsEnabled);

  ASSERT_TRUE(WSEinschalten(o.pfad()));
  // Only auth_required and server_enabled change, both to true. Port 4460, the password and the
  // unknown "zusatz" survive, 1.50 keeps its spelling, the keys get sorted, and the absent
  // first_load is not added.
  EXPECT_EQ(test::leseAlles(datei(o)),
            "{\n    \"alerts_enabled\": true,\n    \"auth_required\": true,\n    \"server_enabled\": true,\n"
            "    \"server_password\": \"abc\",\n    \"server_port\": 4460,\n    \"zusatz\": {\n        \"x\": 1.50\n"
            "    }\n}");
}

TEST(WsEinstellung, OhnePortBleibtOhnePort) {
  test::TempOrdner o;
  o.schreibe("plugin_config/obs-websocket/config.json", R"({"server_enabled": true, "server_password": "pw"})");
  // The reader fills in 4455 for a missing port, but that default must not find its way into the
  // file when it is written back.
  ASSERT_EQ(leseWS(o.pfad()).einstellung->ServerPort, 4455);
  ASSERT_TRUE(WSEinschalten(o.pfad()));
  auto j = leseJson(test::leseAlles(datei(o)));
  ASSERT_TRUE(j);
  EXPECT_EQ(j->finde("server_port"), nullptr);
  EXPECT_EQ((*j)["server_password"].text(), "pw");
  // The two keys that were there plus auth_required, which switching on adds.
  EXPECT_EQ(j->groesse(), 3u);
}

TEST(WsEinstellung, FalscheTypenGeltenAlsUnlesbar) {
  // Wrong types, a fractional port, ports outside 0 to 65535 (65536 is the first one too high), a
  // list instead of an object, and text that is no JSON at all.
  for (std::string text : {R"({"server_enabled": "true", "server_port": 4460, "eigen": 1})",
                           R"({"server_enabled": true, "server_port": "4455"})",
                           R"({"server_enabled": true, "server_port": 4455.5})",
                           R"({"server_enabled": true, "server_port": 70000})",
                           R"({"server_enabled": true, "server_port": 65536})",
                           R"({"server_enabled": true, "server_port": -1})",
                           R"({"server_enabled": true, "server_password": 7})", R"([1, 2])", "kaputt"}) {
    SCOPED_TRACE(text);
    test::TempOrdner o;
    o.schreibe("plugin_config/obs-websocket/config.json", text);
    auto g = leseWS(o.pfad());
    EXPECT_FALSE(g.einstellung);
    EXPECT_FALSE(g.roh);
    // Unreadable settings are reported to a caller in the same way as a server that is switched
    // off.
    auto c = Verbinde(o.pfad(), 0);
    ASSERT_FALSE(c);
    EXPECT_TRUE(istWsAus(c.error()));
    ASSERT_TRUE(WSEinschalten(o.pfad()));
    auto j = leseJson(test::leseAlles(datei(o)));
    ASSERT_TRUE(j);
    // The file is replaced, not merged: in the first text even the valid port 4460 gives way to
    // 4455, and "eigen" disappears.
    EXPECT_EQ(j->groesse(), 6u);
    EXPECT_EQ((*j)["server_port"].zahlText(), "4455");
    EXPECT_EQ(j->finde("eigen"), nullptr);
  }
}

TEST(WsEinstellung, PortNullUndLeeresPasswort) {
  test::TempOrdner o;
  o.schreibe("plugin_config/obs-websocket/config.json", R"({"server_port": 0, "server_password": ""})");
  // Port 0 is read as 4455 yet stays 0 in the file, as the last check shows. An empty password, by
  // contrast, counts as none and is replaced by a generated one.
  EXPECT_EQ(leseWS(o.pfad()).einstellung->ServerPort, 4455);
  ASSERT_TRUE(WSEinschalten(o.pfad()));
  auto j = leseJson(test::leseAlles(datei(o)));
  EXPECT_TRUE(istHex24((*j)["server_password"].text()));
  EXPECT_EQ((*j)["server_port"].zahlText(), "0");
}

TEST(WsEinstellung, SchreibfehlerWirdGemeldet) {
  test::TempOrdner o;
  std::string keinOrdner = o.schreibe("datei", "x");  // a file where the OBS folder should be
  // No folder can be created below a regular file, so the write has to fail and the error must
  // carry a text.
  auto r = WSEinschalten(keinOrdner);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text.empty());
}

}  // namespace
}  // namespace quorva::live
