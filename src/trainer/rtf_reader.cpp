/*
 * Reads RTF bytes into a QTextDocument, or reads them as plain 8-bit text when they do not begin
 * with "{\rtf". Parser walks the bytes once and keeps a stack of group states, each holding a
 * destination and a character format. Text gathers in pending_ while the format stays the same,
 * and is inserted as one formatted run when the format changes, a group opens or closes, or a
 * paragraph ends. The font and colour tables are collected on the way and used when text is
 * flushed. Bytes above 0x7F are decoded one at a time through the code page of the current font's
 * charset or of \ansicpg.
 */
#include "trainer/rtf_reader.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <vector>

#include "engine/core/text_codec.h"

namespace {

// Code pages of the RTF font charsets the translations use.
const char* codePageForCharset(int charset)
{
    // Any charset not listed falls back to windows-1252.
    switch (charset) {
    case 204: return "windows-1251";
    case 238: return "windows-1250";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    default: return "windows-1252";
    }
}

// Maps the \ansicpg number; 1252 and any code page not listed give windows-1252.
const char* codePageForNumber(int cp)
{
    switch (cp) {
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    default: return "windows-1252";
    }
}

enum class Destination { Text, FontTable, ColorTable, Skip };

struct State {
    Destination dest = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;
    int color = 0;
    int font = -1;
    int ucSkip = 1;
};

struct Font {
    QString name;
    // -1 means no \fcharset was given, so decodeByte uses the document code page.
    int charset = -1;
};

class Parser {
public:
    Parser(const QByteArray& in, QTextDocument& doc) : in_(in), cursor_(&doc) {}

    void run()
    {
        // The base state is never popped, since endGroup keeps at least one entry, so a surplus
        // '}' cannot empty the stack.
        states_.push_back(State{});
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                // Flushing before the push makes the text gathered so far keep the outer format.
                flush();
                ++pos_;
                states_.push_back(states_.back());
                // A '{' inside the font table means each font sits in its own group, so the
                // group's end, not a ';', finishes the entry.
                if (states_.back().dest == Destination::FontTable)
                    fontInGroup_ = true;
            } else if (c == '}') {
                flush();
                ++pos_;
                endGroup();
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else {
                ++pos_;
                literal(static_cast<unsigned char>(c));
            }
        }
        flush();
        dropClosingParagraph();
    }

    // A closing \par ends the last paragraph; it does not start another one. Without this, every
    // read and write of the same text would add an empty paragraph.
    void dropClosingParagraph()
    {
        QTextDocument& doc = *cursor_.document();
        const QTextBlock last = doc.lastBlock();
        // Example: "{\rtf1 ab\par}" leaves the block "ab" and an empty last block of length 1 (its
        // separator counts), so the separator before it is removed and one block "ab" remains. A
        // document that is a single empty block has no previous block and is left alone.
        if (last.length() > 1 || !last.previous().isValid())
            return;
        QTextCursor c(last);
        c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }

private:
    State& st() { return states_.back(); }

    void endGroup()
    {
        // Closing a grouped font entry finishes it, taking the name gathered in the group.
        if (states_.back().dest == Destination::FontTable && fontInGroup_)
            finishFont();
        if (states_.size() > 1)
            states_.pop_back();
    }

    void finishFont()
    {
        if (currentFont_ >= 0) {
            // The trailing ';' of the entry is removed from the name.
            fonts_[currentFont_].name = fontName_.trimmed();
            if (fonts_[currentFont_].name.endsWith(';'))
                fonts_[currentFont_].name.chop(1);
        }
        fontName_.clear();
        currentFont_ = -1;
    }

    void controlWord()
    {
        ++pos_;   // the backslash
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        // A backslash followed by a non-letter is a one-character control symbol, except \' which
        // takes two hex digits.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            switch (c) {
            case '\'': {
                // Example: \'e0 reads "e0" as 224; with fewer than two bytes left the value is 0.
                // Two bytes are skipped either way.
                const int v = pos_ + 1 < in_.size() ? QByteArray(in_.mid(pos_, 2)).toInt(nullptr, 16) : 0;
                pos_ += 2;
                if (skipChars_ > 0) {
                    --skipChars_;
                    return;
                }
                literalByte(static_cast<unsigned char>(v));
                return;
            }
            // \* marks an optional destination; the whole group is skipped, whether the reader
            // knows the word or not.
            case '*':
                st().dest = Destination::Skip;
                return;
            case '~': text(QChar(0xA0)); return;
            case '-': return;
            case '_': text(QChar(0x2011)); return;
            case '\\': case '{': case '}': literal(static_cast<unsigned char>(c)); return;
            // A backslash before a line break means the same as \par.
            case '\n': case '\r': paragraph(); return;
            default: return;
            }
        }
        const qsizetype start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])))
            ++pos_;
        const QByteArray word = in_.mid(start, pos_ - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype numStart = pos_;
        // The parameter is an optional '-' and digits, and one space after the word or its
        // parameter is consumed as the delimiter. Example: "\fs24 x" gives the word fs, parameter
        // 24, and then the text x.
        if (pos_ < in_.size() && (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
            ++pos_;
            while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_])))
                ++pos_;
            // toInt fails for a lone '-', which leaves hasParam false.
            param = in_.mid(numStart, pos_ - numStart).toInt(&hasParam);
        }
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        apply(word, hasParam, param);
    }

    void apply(const QByteArray& w, bool hasParam, int p)
    {
        // A word with no parameter or a non-zero one switches on: \b and \b1 set bold, \b0 clears
        // it.
        const bool on = !hasParam || p != 0;
        if (w == "fonttbl") { flush(); st().dest = Destination::FontTable; return; }
        if (w == "colortbl") { flush(); st().dest = Destination::ColorTable; colors_.clear(); pendingColor_ = {}; return; }
        // These destinations carry no text for the document; their whole group is skipped.
        if (w == "stylesheet" || w == "info" || w == "pict" || w == "object" || w == "header" ||
            w == "footer" || w == "headerl" || w == "headerr" || w == "footerl" || w == "footerr" ||
            w == "listtable" || w == "listoverridetable" || w == "rsidtbl" || w == "generator" ||
            w == "themedata" || w == "colorschememapping" || w == "latentstyles" || w == "datastore" ||
            w == "xmlnstbl" || w == "fldinst" || w == "bkmkstart" || w == "bkmkend") {
            flush();
            st().dest = Destination::Skip;
            return;
        }
        if (st().dest == Destination::FontTable) {
            // In the font table \fN opens entry N, and fonts_[p] creates it; an ungrouped entry
            // still open is finished first.
            if (w == "f") { if (currentFont_ >= 0 && !fontInGroup_) finishFont(); currentFont_ = p; fonts_[p]; }
            else if (w == "fcharset" && currentFont_ >= 0) fonts_[currentFont_].charset = p;
            return;
        }
        if (st().dest == Destination::ColorTable) {
            if (w == "red") pendingColor_.setRed(p);
            else if (w == "green") pendingColor_.setGreen(p);
            else if (w == "blue") pendingColor_.setBlue(p);
            return;
        }
        if (w == "ansicpg") { defaultCodePage_ = codePageForNumber(p); return; }
        if (w == "uc") { st().ucSkip = std::max(0, p); return; }
        if (w == "u") {
            text(QChar(static_cast<char16_t>(p < 0 ? p + 65536 : p)));
            // The next ucSkip characters, 1 by default, are the ANSI fallback; literal and \' drop
            // them.
            skipChars_ = st().ucSkip;
            return;
        }
        if (st().dest == Destination::Skip)
            return;
        if (w == "par") { paragraph(); return; }
        if (w == "line") { text(QChar(QChar::LineSeparator)); return; }
        if (w == "tab") { text(QChar('\t')); return; }
        if (w == "emdash") { text(QChar(0x2014)); return; }
        if (w == "endash") { text(QChar(0x2013)); return; }
        if (w == "lquote") { text(QChar(0x2018)); return; }
        if (w == "rquote") { text(QChar(0x2019)); return; }
        if (w == "ldblquote") { text(QChar(0x201C)); return; }
        if (w == "rdblquote") { text(QChar(0x201D)); return; }
        if (w == "bullet") { text(QChar(0x2022)); return; }
        // Formatting words, and unknown ones too, flush first so the text before them keeps the
        // old format.
        flush();
        if (w == "b") st().bold = on;
        else if (w == "i") st().italic = on;
        else if (w == "ul") st().underline = on;
        else if (w == "ulnone") st().underline = false;
        else if (w == "fs" && hasParam) st().halfPoints = p;
        else if (w == "cf") st().color = p;
        else if (w == "f") st().font = p;
        else if (w == "plain") { st().bold = st().italic = st().underline = false; st().halfPoints = 24; st().color = 0; }
    }

    void literal(unsigned char c)
    {
        if (st().dest == Destination::FontTable) {
            fontName_ += QChar(c);
            if (c == ';' && !fontInGroup_)
                finishFont();
            return;
        }
        if (st().dest == Destination::ColorTable) {
            // A ';' stores the colour gathered since the last one: "\red255\green0\blue0;" adds
            // red, and a bare ';' adds a default QColor, which takes index 0.
            if (c == ';') {
                colors_.push_back(pendingColor_);
                pendingColor_ = {};
            }
            return;
        }
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        // ASCII goes in as it is; other bytes are decoded through the current code page.
        if (c < 0x80)
            text(QChar(c));
        else
            literalByte(c);
    }

    void literalByte(unsigned char b)
    {
        if (st().dest == Destination::FontTable) {
            fontName_ += decodeByte(b);
            return;
        }
        if (st().dest != Destination::Text)
            return;
        text(decodeByte(b));
    }

    QString decodeByte(unsigned char b)
    {
        // The current font's charset takes precedence over \ansicpg. Example: with \f1 declared as
        // \fcharset204, a byte under \f1 decodes through windows-1251.
        const char* cp = defaultCodePage_;
        if (const auto it = fonts_.find(st().font); it != fonts_.end() && it->second.charset >= 0)
            cp = codePageForCharset(it->second.charset);
        QStringDecoder dec(cp);
        const char ch = static_cast<char>(b);
        QString s = dec(QByteArrayView(&ch, 1));
        // When the decoder yields nothing, the byte is taken as the Latin-1 character of the same
        // value.
        return s.isEmpty() ? QString(QChar(b)) : s;
    }

    void text(const QString& s)
    {
        if (st().dest != Destination::Text)
            return;
        // The format is captured with the first character of a run; a change of format flushes the
        // run before the new text is appended.
        if (pending_.isEmpty())
            pendingState_ = st();
        else if (!sameFormat(pendingState_, st())) {
            flush();
            pendingState_ = st();
        }
        pending_ += s;
    }

    static bool sameFormat(const State& a, const State& b)
    {
        // The destination and ucSkip are not compared, since they do not affect how the text
        // looks.
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
               a.halfPoints == b.halfPoints && a.color == b.color && a.font == b.font;
    }

    void flush()
    {
        if (pending_.isEmpty())
            return;
        QTextCharFormat f;
        f.setFontWeight(pendingState_.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(pendingState_.italic);
        f.setFontUnderline(pendingState_.underline);
        // Example: halfPoints 24 gives 12 pt.
        f.setFontPointSize(pendingState_.halfPoints / 2.0);
        // Index 0 is the RTF automatic colour and leaves the foreground unset, as does an index
        // past the end of the table.
        if (pendingState_.color > 0 && pendingState_.color < static_cast<int>(colors_.size()))
            f.setForeground(colors_[pendingState_.color]);
        if (const auto it = fonts_.find(pendingState_.font); it != fonts_.end() && !it->second.name.isEmpty())
            f.setFontFamilies({it->second.name});
        cursor_.insertText(pending_, f);
        pending_.clear();
    }

    void paragraph()
    {
        if (st().dest != Destination::Text)
            return;
        // Pending text is inserted before the block break, so it stays in the paragraph it belongs
        // to.
        flush();
        cursor_.insertBlock();
    }

    // A reference to the caller's bytes; the parser lives only inside read.
    const QByteArray& in_;
    qsizetype pos_ = 0;
    QTextCursor cursor_;
    std::vector<State> states_;
    std::map<int, Font> fonts_;
    int currentFont_ = -1;
    // Set at the first '{' inside the font table and never reset afterwards.
    bool fontInGroup_ = false;
    QString fontName_;
    std::vector<QColor> colors_;
    QColor pendingColor_;
    const char* defaultCodePage_ = "windows-1252";
    int skipChars_ = 0;
    QString pending_;
    State pendingState_;
};

} // namespace

bool RtfReader::isRtf(const QByteArray& bytes)
{
    // Leading whitespace before "{\rtf" is allowed.
    return bytes.trimmed().startsWith("{\\rtf");
}

void RtfReader::read(const QByteArray& rtf, QTextDocument& doc)
{
    doc.clear();
    if (!isRtf(rtf)) {
        // Bytes that are not RTF go through the engine's 8-bit decoder and become the document's
        // plain text.
        doc.setPlainText(QString::fromStdString(engine::decode8bit(std::string_view(rtf.constData(), rtf.size()))));
        return;
    }
    Parser(rtf, doc).run();
}

QString RtfReader::plainText(const QByteArray& rtf)
{
    QTextDocument doc;
    read(rtf, doc);
    QString s = doc.toPlainText();
    // \line is stored as U+2028; here it becomes '\n'.
    s.replace(QChar::LineSeparator, u'\n');
    // A closing \par leaves an empty last paragraph that is not part of the text.
    while (s.endsWith(u'\n'))
        s.chop(1);
    return s;
}
