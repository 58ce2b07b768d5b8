/*
 * Reads the small command-grammar markup into a GrammarDefinition in a single pass of
 * QXmlStreamReader. parseGrammar walks the start elements and hands each RULE to readRuleBody,
 * which hands each P to readPhrase. Every problem ends in fail, which throws PlatformError with
 * the reader's current line. Rule ids are kept as written during the pass and resolved against the
 * collected ID names only afterwards, so an ID may come before or after the rule that uses it.
 */
#include "platform/recognition/grammar_definition.h"

#include "engine/core/text_codec.h"
#include "platform/platform_error.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace platform {

namespace {

[[noreturn]] void fail(const QXmlStreamReader& xml, const QString& what)
{
    throw PlatformError(QString("Grammar: %1 at line %2").arg(what).arg(xml.lineNumber()).toStdString());
}

// Compares names ignoring case and returns an empty string for an absent attribute, which callers
// treat as not given.
QString attribute(const QXmlStreamReader& xml, const char* name)
{
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return a.value().toString();
    }
    return {};
}

bool is(const QXmlStreamReader& xml, const char* name)
{
    return xml.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Reads the text of a <P> element up to its end tag.
QString readPhrase(QXmlStreamReader& xml)
{
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only character data and the closing tag are allowed, so the first end element seen is
        // the </P> itself, because any start element fails first.
        if (xml.isCharacters())
            text += xml.text();
        else if (xml.isEndElement())
            return text.simplified();
        else if (xml.isStartElement())
            fail(xml, "element <" + xml.name().toString() + "> inside a phrase");
    }
    fail(xml, "unfinished phrase");
}

// Reads a rule's content (phrases, lists of phrases) up to the rule's end tag.
void readRuleBody(QXmlStreamReader& xml, GrammarRule& rule)
{
    // Counts nested <L> so that their end tags are not taken for </RULE>. In
    // <RULE><L><P>a</P></L></RULE>, readPhrase consumes </P>, </L> takes depth from 1 to 0, and
    // </RULE> arrives at depth 0 and ends the rule.
    int depth = 0; // open <L> elements
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (is(xml, "P")) {
                const QString phrase = readPhrase(xml);
                // A phrase of only blanks, such as <P> </P>, simplifies to empty and is dropped,
                // so phrases never hold empty strings.
                if (!phrase.isEmpty())
                    rule.phrases.append(phrase);
            } else if (is(xml, "L")) {
                ++depth;
            } else {
                fail(xml, "unsupported element <" + xml.name().toString() + "> in a rule");
            }
        } else if (xml.isEndElement()) {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

} // namespace

GrammarDefinition parseGrammar(const QString& text)
{
    QXmlStreamReader xml(text);
    GrammarDefinition grammar;
    QHash<QString, int> ids;
    std::vector<QString> ruleIdNames;
    bool root = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (!root) {
            if (!is(xml, "GRAMMAR"))
                fail(xml, "the root element is <" + xml.name().toString() + ">, not <GRAMMAR>");
            root = true;
        } else if (is(xml, "DEFINE")) {
            // DEFINE needs nothing itself; its ID children come up as start elements on later
            // iterations.
            continue;
        } else if (is(xml, "ID")) {
            bool ok = false;
            // A missing or non-numeric VAL fails, and a repeated NAME keeps the last value.
            const int value = attribute(xml, "VAL").toInt(&ok);
            if (!ok)
                fail(xml, "an id without a number");
            ids.insert(attribute(xml, "NAME"), value);
        } else if (is(xml, "RULE")) {
            GrammarRule rule;
            rule.name = attribute(xml, "NAME");
            rule.topLevel = !attribute(xml, "TOPLEVEL").isEmpty();
            ruleIdNames.push_back(attribute(xml, "ID"));
            readRuleBody(xml, rule);
            grammar.rules.push_back(std::move(rule));
        } else {
            fail(xml, "unsupported element <" + xml.name().toString() + ">");
        }
    }
    // readNext ends the loop on malformed markup by making atEnd true, so the error is checked
    // here, after the loop.
    if (xml.hasError())
        fail(xml, xml.errorString());
    if (!root)
        throw PlatformError("Grammar: no <GRAMMAR> element");
    for (size_t i = 0; i < grammar.rules.size(); ++i) {
        const QString& idName = ruleIdNames[i];
        if (idName.isEmpty())
            continue;
        bool numeric = false;
        // An ID attribute that is itself a number, such as ID="7", is used as is; any other ID
        // must name a defined ID.
        const int literal = idName.toInt(&numeric);
        if (!numeric && !ids.contains(idName))
            throw PlatformError("Grammar: rule id \"" + idName.toStdString() + "\" is not defined");
        grammar.rules[i].id = numeric ? literal : ids.value(idName);
    }
    bool anyPhrase = false;
    for (const GrammarRule& r : grammar.rules)
        anyPhrase = anyPhrase || !r.phrases.isEmpty();
    if (!anyPhrase)
        throw PlatformError("Grammar: no phrase");
    return grammar;
}

GrammarDefinition readGrammarFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError("Grammar: cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    const std::string utf8 = engine::decode8bit(std::string_view(bytes.constData(), size_t(bytes.size())));
    return parseGrammar(QString::fromStdString(utf8));
}

} // namespace platform
