/*
 * Turns a QTextDocument into RTF bytes in two passes. collectTables lists the font families, with
 * the default family first, and the colours that fragments set explicitly. run() then writes each
 * fragment's text, preceded only by the controls that differ from the previous fragment. The
 * members bold_ to font_ carry that state from one fragment to the next, so fragments must come in
 * document order. The header with both tables is built last and placed before the body.
 */
#include "trainer/rtf_writer.h"

#include <QColor>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : doc_(doc) {}

    QByteArray run()
    {
        // Tables first: run() finds font and colour numbers by their index in these lists.
        collectTables();
        QByteArray body;
        bool firstBlock = true;
        for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
            // Blocks are separated, not ended, by \par; the \par after the body closes the last
            // one, so N blocks give N \par.
            if (!firstBlock)
                body += "\\par\n";
            firstBlock = false;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.isValid())
                    run(body, f.charFormat(), f.text());
            }
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 " + escape(fonts_[i]) + ";}";
        out += "}\n";
        // With no coloured fragment the table is left out, and run() then computes colour 0 for
        // every fragment, so no \cf is written.
        if (!colors_.isEmpty()) {
            // The lone ';' is entry 0, the automatic colour, so colors_[i] is colour i + 1.
            out += "{\\colortbl ;";
            for (const QColor& c : colors_)
                out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                       "\\blue" + QByteArray::number(c.blue()) + ";";
            out += "}\n";
        }
        out += "\\viewkind4\\uc1\\pard\\f0\\fs" + QByteArray::number(lastSize_ = defaultSize()) + " ";
        out += body;
        out += "\\par\n}\n";
        return out;
    }

private:
    int defaultSize() const
    {
        const qreal pt = doc_.defaultFont().pointSizeF();
        // RTF sizes are in half-points: 10.5 pt gives 21. A font sized in pixels reports no point
        // size and falls back to 20, that is 10 pt.
        return pt > 0 ? qRound(pt * 2) : 20;
    }

    static QString familyOf(const QTextCharFormat& f)
    {
        const QStringList fam = f.fontFamilies().toStringList();
        return fam.isEmpty() ? QString() : fam.first();
    }

    void collectTables()
    {
        // Font 0 is always the default family, or a fixed family when that is empty; fragments
        // with no family of their own map to it.
        const QString base = doc_.defaultFont().family().isEmpty() ? QStringLiteral("Tahoma")
                                                                    : doc_.defaultFont().family();
        fonts_ << base;
        for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                const QString fam = familyOf(f);
                if (!fam.isEmpty() && !fonts_.contains(fam))
                    fonts_ << fam;
                // Only a foreground set on the fragment itself is listed, and each colour only
                // once, which keeps indexOf in run() consistent.
                if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                    const QColor c = f.foreground().color();
                    if (!colors_.contains(c))
                        colors_ << c;
                }
            }
    }

    void run(QByteArray& out, const QTextCharFormat& f, const QString& text)
    {
        QByteArray codes;
        const bool bold = f.fontWeight() >= QFont::Bold;
        if (bold != bold_)
            codes += bold ? "\\b" : "\\b0";
        bold_ = bold;
        if (f.fontItalic() != italic_)
            codes += f.fontItalic() ? "\\i" : "\\i0";
        italic_ = f.fontItalic();
        if (f.fontUnderline() != underline_)
            codes += f.fontUnderline() ? "\\ul" : "\\ulnone";
        underline_ = f.fontUnderline();
        const int size = f.fontPointSize() > 0 ? qRound(f.fontPointSize() * 2) : defaultSize();
        if (size != lastSize_)
            codes += "\\fs" + QByteArray::number(size);
        lastSize_ = size;
        const int color = f.hasProperty(QTextFormat::ForegroundBrush) ? colors_.indexOf(f.foreground().color()) + 1 : 0;
        if (color != color_)
            codes += "\\cf" + QByteArray::number(color);
        color_ = color;
        const QString fam = familyOf(f);
        const int font = fam.isEmpty() ? 0 : static_cast<int>(fonts_.indexOf(fam));
        if (font != font_)
            codes += "\\f" + QByteArray::number(font);
        font_ = font;
        // All changes share one trailing space, which RTF takes as the end of the last control
        // word, so a leading space of the text survives.
        if (!codes.isEmpty())
            out += codes + " ";
        out += escape(text);
    }

    static QByteArray escape(const QString& text)
    {
        QByteArray out;
        QStringEncoder enc("windows-1251");
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += '\\';
                out += static_cast<char>(u);
            } else if (u == QChar::LineSeparator) {
                out += "\\line ";
            } else if (u == u'\t') {
                out += "\\tab ";
            } else if (u < 0x80) {
                out += static_cast<char>(u);
            } else {
                const QByteArray b = enc.encode(QStringView(&c, 1));
                // Only a single byte at or above 0x80 becomes \'hh: Cyrillic U+0430 encodes to
                // 0xE0 and is written \'e0.
                if (!enc.hasError() && b.size() == 1 && static_cast<unsigned char>(b[0]) >= 0x80) {
                    out += "\\'" + QByteArray::number(static_cast<unsigned char>(b[0]), 16).rightJustified(2, '0');
                } else {
                    enc.resetState();
                    out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
                }
            }
        }
        return out;
    }

    const QTextDocument& doc_;
    QStringList fonts_;
    QList<QColor> colors_;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    int lastSize_ = 0;
    int color_ = 0;
    int font_ = 0;
};

} // namespace

QByteArray RtfWriter::write(const QTextDocument& doc)
{
    return Writer(doc).run();
}
