/*
 * Builds the advisor's text from the missing-component flags and decides whether it appears at
 * start. The lines are a heading, one entry per missing component, two spacer lines and, only when
 * something is missing, the install hint.
 */
#include "trainer/advisor_text.h"

QStringList advisorLines(const MissingComponents& missing)
{
    QStringList lines;
    // With only recognition missing the result has seven lines: heading, spacer, "Компоненти:",
    // the speech-to-text entry, two spacers and the install hint. With nothing missing it has
    // three: the all-installed line and two spacers.
    if (missing.any()) {
        lines << QStringLiteral("    Трябва да инсталирате някои от следните компоненти по-долу, за да се "
                                "възползвате от пълните възможности на продукта.")
              << QStringLiteral(" ") << QStringLiteral("    Компоненти:");
    } else {
        lines << QStringLiteral("    Всички компоненти са инсталирани!!!");
    }
    if (missing.speechOutput)
        lines << QStringLiteral("       -Софтуер за преобразуване на текст в говор.");
    if (missing.recognition)
        lines << QStringLiteral("       -Софтуер за преобразуване на говор в текст.");
    if (missing.characters)
        lines << QStringLiteral("       -Анимационни герои.");
    // The spacer lines hold one space each, not an empty string.
    lines << QStringLiteral(" ") << QStringLiteral(" ");
    if (missing.any())
        lines << QStringLiteral("    Взависимост от релийза, който имате - сложете диска в компютъра или "
                                "стартирайте Install.exe");
    return lines;
}

bool advisorShowsAtStart(const MissingComponents& missing, bool dontShowChecked)
{
    return missing.any() && !dontShowChecked;
}
