/*
 * Builds a recognition grammar in XML markup, one phrase element per non-empty word inside a
 * single top-level rule, and writes it through QSaveFile, which replaces the file only after the
 * whole text has been written and committed.
 */
#include "trainer/grammar_file.h"

#include <QSaveFile>
#include <stdexcept>

#include "engine/core/text_codec.h"

QString grammarText(const QStringList& words)
{
    QString t;
    const auto line = [&t](const QString& s) { t += s + "\r\n"; };
    line("<GRAMMAR>");
    line("  <DEFINE>");
    line("\t<ID NAME=\"RID_start\" VAL=\"1\"/>");
    line("  </DEFINE>");
    line("  <RULE NAME=\"start\" ID=\"RID_start\" TOPLEVEL=\"ACTIVE\">");
    line("\t<L>");
    for (const QString& w : words)
        if (!w.isEmpty())
            line("\t  <P>" + w.toHtmlEscaped().replace("&quot;", "\"") + "</P>");
    line("\t</L>");
    line("  </RULE>");
    line("</GRAMMAR>");
    return t;
}

void writeGrammarFile(const QString& path, const QStringList& words)
{
    const std::string bytes = engine::encode8bit(grammarText(words).toStdString());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !f.commit())
        throw std::runtime_error("Cannot write the grammar file " + path.toStdString());
}
