/*
 * Pins how INI text held in memory is read and edited: sections and keys match whatever their
 * letter case, the quotes around a value are dropped, and edits leave unrelated lines untouched.
 */
#include "util/ini_document.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(IniDocument, ReadsLikeThePrivateProfileFunctions) {
    IniDocument ini = IniDocument::Parse(
        "; comment\r\n[编辑框]\r\n编辑框_网址 = https://a\r\nKey=\"quoted\"\r\n"
        "[Other]\r\nkey=other\r\nnovalue\r\n");
    EXPECT_EQ(ini.Value("编辑框", "编辑框_网址"), "https://a");
    EXPECT_EQ(ini.Value("编辑框", "key"), "quoted");
    EXPECT_EQ(ini.Value("other", "KEY"), "other");
    EXPECT_EQ(ini.Value("编辑框", "missing"), std::nullopt);
    EXPECT_EQ(ini.Value("missing", "key"), std::nullopt);
    EXPECT_EQ(ini.Keys("编辑框"), (std::vector<std::string>{"编辑框_网址", "Key"}));
}

TEST(IniDocument, EditsRewriteOnlyTheirLineAndKeepEverythingElse) {
    IniDocument ini = IniDocument::Parse("; keep\r\n[a]\r\nx=1\r\nold=stays\r\n\r\n[b]\r\ny=2\r\n");
    ini.SetValue("A", "x", "10");
    // A new key goes after the section's last filled line, before the blank one; section c, not
    // there yet, is appended at the end.
    ini.SetValue("a", "new", "3");
    ini.SetValue("c", "z", "");
    EXPECT_EQ(ini.Text(),
              "; keep\r\n[a]\r\nx=10\r\nold=stays\r\nnew=3\r\n\r\n[b]\r\ny=2\r\n[c]\r\nz=\r\n");
    EXPECT_EQ(IniDocument().Text(), "");
}

}  // namespace
}  // namespace corvane::util
