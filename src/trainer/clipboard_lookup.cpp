/*
 * Turns a copied text into a lookup key and derives naive English stems from it.
 */
#include "trainer/clipboard_lookup.h"

QString clipboardKey(const QString& copied)
{
    const QString lower = copied.toLower();
    qsizetype b = 0;
    qsizetype e = lower.size();
    // Trimming follows lowering and uses the answer field's rule: every code unit up to U+0020.
    while (b < e && lower[b].unicode() <= u' ')
        ++b;
    while (e > b && lower[e - 1].unicode() <= u' ')
        --e;
    return lower.mid(b, e - b);
}

QStringList englishStems(const QString& key)
{
    QStringList stems;
    // The three tests are independent: "used" gives "use" for the "d" and "us" for the "ed".
    if (key.endsWith(u's'))
        stems << key.chopped(1);
    if (key.endsWith(u'd'))
        stems << key.chopped(1);
    if (key.endsWith(QStringLiteral("ed")))
        stems << key.chopped(2);
    return stems;
}
