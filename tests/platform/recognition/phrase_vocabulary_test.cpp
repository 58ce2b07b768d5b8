/*
 * Tests PhraseVocabulary, which splits phrases into words and looks each one up with a dictionary
 * callback, calling a pronouncing callback only for words it misses. Words given a pronunciation
 * become new words under a name the grammar syntax can carry, while words given an empty one are
 * left out. phraseFor maps a recognised word sequence back to its phrase as written, and jsgf
 * builds the grammar text.
 */
#include "platform/recognition/phrase_vocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PhraseVocabulary, SplitsPhrasesAndPronouncesOnlyUnknownWords)
{
    const std::set<std::string> dictionary = {"to", "go", "house", "don't"};
    std::vector<std::string> asked;
    const platform::PhraseVocabulary v(
        {"House", "to go!", "Don't", "zorblat", "x&y", "mute", "to go"},
        [&](const std::string& w) { return dictionary.count(w) > 0; },
        [&](const std::string& w) {
            asked.push_back(w);
            return w == "mute" ? std::string() : std::string("Z AO R");
        });

    // After lowercasing and stripping punctuation, "house", "to", "go" and "don't" are in the
    // dictionary and the repeated "to go" asks nothing again, so only the three unknown words are
    // asked, in order.
    EXPECT_EQ(asked, (std::vector<std::string>{"zorblat", "x&y", "mute"}));
    ASSERT_EQ(v.newWords().size(), 2u);
    EXPECT_EQ(v.newWords()[0].first, "zorblat");
    EXPECT_EQ(v.newWords()[1].first.find_first_of("&<>|;\"()"), std::string::npos)
        << "a spelling the grammar syntax cannot carry gets a name it can";
    // "mute" gets an empty pronunciation, so it is left out rather than added as a new word.
    EXPECT_EQ(v.leftOut(), QStringList{"mute"});

    // Recognised word sequences lead back to the phrase as first written.
    EXPECT_EQ(v.phraseFor("house"), "House");
    EXPECT_EQ(v.phraseFor("to go"), "to go!");
    EXPECT_EQ(v.phraseFor(v.newWords()[1].first), "x&y");
    // A sequence that matches no phrase comes back unchanged.
    EXPECT_EQ(v.phraseFor("something else"), "something else");

    const std::string jsgf = v.jsgf();
    EXPECT_NE(jsgf.find("public <start> = ( house )"), std::string::npos) << jsgf;
    EXPECT_NE(jsgf.find("| ( to go )"), std::string::npos) << jsgf;
    // The left-out word appears nowhere in the grammar text.
    EXPECT_EQ(jsgf.find("mute"), std::string::npos) << jsgf;
}

TEST(PhraseVocabulary, EmptyWhenNothingCanBeSaid)
{
    const platform::PhraseVocabulary v({"...", "qq"}, [](const std::string&) { return false; },
                                       [](const std::string&) { return std::string(); });
    // "..." holds no word and "qq" is neither known nor pronounceable, so no phrase survives.
    EXPECT_TRUE(v.isEmpty());
}

} // namespace
