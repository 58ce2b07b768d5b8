/*
 * Scans the text from left to right. It skips blanks, reads each tag between two backslashes and
 * splits the tag at its first "=". Both the name and the value are trimmed.
 */
#include "platform/speech/control_tags.h"

#include "platform/platform_error.h"

namespace platform {

std::vector<ControlTag> parseControlTags(const QString& text)
{
    std::vector<ControlTag> tags;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        if (text[i] != '\\')
            throw PlatformError("Control tag: text outside a tag in \"" + text.toStdString() + "\"");
        // The next backslash closes the tag, so a value cannot contain a backslash.
        const qsizetype end = text.indexOf('\\', i + 1);
        if (end < 0)
            throw PlatformError("Control tag: unclosed tag in \"" + text.toStdString() + "\"");
        const QString body = text.mid(i + 1, end - i - 1);
        const qsizetype eq = body.indexOf('=');
        if (eq <= 0)
            throw PlatformError("Control tag: no name=value in \"" + text.toStdString() + "\"");
        tags.push_back({body.left(eq).trimmed(), body.mid(eq + 1).trimmed()});
        i = end + 1;
    }
    return tags;
}

} // namespace platform
