/*
 * Checks IniFile against temporary files. Reading ignores the case of sections and keys, trims
 * spaces around the equals sign, strips quotes, and falls back to the default for missing or
 * malformed integers. Writing goes straight to disk in the single-byte code page with CRLF line
 * ends and a blank line between sections. It replaces an existing key in place, falls back to
 * UTF-8 for text the code page lacks, and throws when the file cannot be written.
 */
#include "trainer/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the raw bytes, without decoding, so the tests can compare the exact encoding and line
// ends.
QByteArray contents(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void store(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

} // namespace

TEST(IniFile, ReadsWithTheProfileRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vokabo.ini");
    // Windows-1251 bytes as a Bulgarian system writes them: [Vokabo] / Скорост=-3 ...
    store(path, "[Vokabo]\r\n\xD1\xEA\xEE\xF0\xEE\xF1\xF2 = -3\r\nName=\"quoted\"\r\nBad=12x\r\n"
                "[Other]\nKey=2\n");
    // The file mixes CRLF and LF lines, and both kinds must parse.
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("vokabo", "СКОРОСТ", 0), -3);
    EXPECT_EQ(ini.readString("Vokabo", "name", ""), "quoted");
    // "12x" is not a whole number, so the default 7 comes back.
    EXPECT_EQ(ini.readInteger("Vokabo", "Bad", 7), 7);
    EXPECT_EQ(ini.readInteger("Vokabo", "Missing", 9), 9);
    EXPECT_EQ(ini.readInteger("Other", "Key", 0), 2);
    EXPECT_TRUE(ini.readBool("Other", "Key", false));
    EXPECT_FALSE(ini.readBool("Missing", "Key", false));
}

TEST(IniFile, WritesThroughInCodePageWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vokabo.ini");
    IniFile ini(path);
    ini.writeInteger("Vokabo", "Скорост", 2);
    ini.writeBool("Vokabo", "Запомни", true);
    ini.writeString("Речник", "Горе", "10");
    ini.writeInteger("vokabo", "скорост", 5);   // same key, other case: replaced in place
    EXPECT_EQ(contents(path), QByteArray("[Vokabo]\r\n\xD1\xEA\xEE\xF0\xEE\xF1\xF2=5\r\n"
                                         "\xC7\xE0\xEF\xEE\xEC\xED\xE8=1\r\n\r\n"
                                         "[\xD0\xE5\xF7\xED\xE8\xEA]\r\n\xC3\xEE\xF0\xE5=10\r\n"));
    ini.writeString("Vokabo", "Име на база", "/home/u/café.abs");   // no é in 1251: UTF-8
    // A fresh IniFile rereads the disk, which shows that every write reached the file at once.
    const IniFile again(path);
    EXPECT_EQ(again.readString("Vokabo", "Име на база", ""), "/home/u/café.abs");
    EXPECT_EQ(again.readInteger("Vokabo", "Скорост", 0), 5);
    EXPECT_EQ(again.readString("Речник", "Горе", ""), "10");
}

TEST(IniFile, FailedWriteThrows)
{
    // No folder can be created under /proc, so the write fails and must throw.
    IniFile ini("/proc/no-such-dir/vokabo.ini");
    EXPECT_THROW(ini.writeInteger("A", "B", 1), std::runtime_error);
}
