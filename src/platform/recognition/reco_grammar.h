#pragma once

#include "platform/recognition/grammar_definition.h"

#include <QPointer>

#include <cstdint>
#include <set>

namespace platform {

class SpSharedRecoContext;

// A grammar of a recognition context: command rules loaded from a grammar file, and free
// dictation. Activating rules or dictation makes this grammar the one the context listens with
// (the latest activation wins); deactivating it, or destroying the grammar, stops listening.
class RecoGrammar {
public:
    ~RecoGrammar();
    RecoGrammar(const RecoGrammar&) = delete;
    RecoGrammar& operator=(const RecoGrammar&) = delete;

    std::int64_t id() const { return id_; }

    // Loads the command rules of the grammar file at `path` (load option 0 static or 1 dynamic;
    // both are accepted), replacing rules loaded before and deactivating them. Throws
    // PlatformError when the file cannot be read or parsed (see parseGrammar) or for another
    // load option.
    void cmdLoadFromFile(const QString& path, int loadOption);

    // Sets the state of rule `ruleId` (0: every top-level rule) to active (1) or inactive (0).
    // Throws PlatformError when no rules are loaded, no top-level rule has that id, a word of
    // the active rules cannot be pronounced, or the context is gone.
    void cmdSetRuleIdState(int ruleId, int state);

    // Sets free dictation active (1) or inactive (0). Throws PlatformError when the context is
    // gone.
    void dictationSetState(int state);

    // The phrases of the active rules, in file order.
    QStringList activePhrases() const;

    bool dictationActive() const { return dictation_; }

private:
    friend class SpSharedRecoContext;
    RecoGrammar(SpSharedRecoContext& context, std::int64_t id);
    SpSharedRecoContext& requireContext() const;

    QPointer<SpSharedRecoContext> context_;
    std::int64_t id_;
    GrammarDefinition rules_;
    std::set<size_t> activeRules_; // indexes into rules_.rules
    bool dictation_ = false;
};

} // namespace platform
