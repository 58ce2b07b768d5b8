/*
 * Tests the answer-checking helpers: judgePart looks for one answer part as a whole word inside
 * the expected text, splitAnswer cuts an answer at commas, and maskTranslation replaces the word
 * with "~" and removes a bracketed transcription.
 */
#include "trainer/answer_judge.h"

#include <gtest/gtest.h>

TEST(AnswerJudge, WholeWordOccurrence)
{
    struct Case {
        const char* answer;
        const char* expected;
        bool right;
    };
    // From the cases: the answer is trimmed and compared without regard to case, a blank answer or
    // an empty expected text is never right, and a match must not touch other letters, accented
    // ones included, so "house" inside "houses" fails.
    for (const Case c : {
             Case{"къща", "~  къща, дом; my ~", true},
             Case{" ДОМ\t", "~  къща, дом; my ~", true},
             Case{"къщ", "къща", false},
             Case{"go", "to go", true},
             Case{"house", "houses", false},
             Case{"", "дом", false},
             Case{"  ", "дом", false},
             Case{"дом", "", false},
             Case{"été", "l'été chaud", true},
             Case{"t", "été", false},        // accented letters are letters
             Case{"house", "~  къща", false},  // the word itself is masked away
             Case{"my house", "a my house b", true},
         }) {
        EXPECT_EQ(judgePart(QString::fromUtf8(c.answer), QString::fromUtf8(c.expected)), c.right)
            << c.answer << " / " << c.expected;
    }
}

TEST(AnswerJudge, SplitsAtEveryComma)
{
    // Every comma splits and empty parts and leading blanks are kept, so n commas give n + 1 parts
    // and the empty string gives one empty part.
    EXPECT_EQ(splitAnswer(""), QStringList{""});
    EXPECT_EQ(splitAnswer("дом, къща"), (QStringList{"дом", " къща"}));
    EXPECT_EQ(splitAnswer("дом,"), (QStringList{"дом", ""}));
    EXPECT_EQ(splitAnswer(",,"), (QStringList{"", "", ""}));
}

TEST(AnswerJudge, MaskedTranslation)
{
    struct Case {
        const char* translation;
        const char* word;
        const char* masked;
    };
    for (const Case c : {
             // The word is replaced wherever it occurs, in any case, and the bracketed
             // transcription is removed with its brackets but not the blanks around it, which is
             // why two blanks follow the first "~".
             Case{"house [haus] къща, дом; my house", "house", "~  къща, дом; my ~"},
             Case{"House, HOUSE, house", "house", "~, ~, ~"},
             Case{"къща", "house", "къща"},
             Case{"a [x] b [y] c", "q", "a  b [y] c"},
             Case{"a [x [y] b", "q", "a [x  b"},      // the last "[" before the first "]"
             Case{"a [unclosed", "q", "a "},
             Case{"a ] b", "q", "a ] b"},
             Case{"text", "", "text"},
         }) {
        EXPECT_EQ(maskTranslation(QString::fromUtf8(c.translation), QString::fromUtf8(c.word)),
                  QString::fromUtf8(c.masked))
            << c.translation;
    }
}
