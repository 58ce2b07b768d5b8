/*
 * Holds one grammar's loaded rules, the set of its active top-level rules and its dictation flag,
 * and reports each change to its context through grammarChanged, which decides what the context
 * listens to. The context is held in a QPointer, so it reads null once the context object is
 * destroyed. Methods that need it then throw, and the destructor skips its notice.
 */
#include "platform/recognition/reco_grammar.h"

#include "platform/platform_error.h"
#include "platform/recognition/sp_shared_reco_context.h"

namespace platform {

namespace {

int checkedState(int state)
{
    if (state != 0 && state != 1)
        throw PlatformError("Grammar: state " + std::to_string(state) + " is neither 0 nor 1");
    return state;
}

} // namespace

RecoGrammar::RecoGrammar(SpSharedRecoContext& context, std::int64_t id) : context_(&context), id_(id) {}

RecoGrammar::~RecoGrammar()
{
    if (context_)
        context_->grammarGone(this);
}

SpSharedRecoContext& RecoGrammar::requireContext() const
{
    if (!context_)
        throw PlatformError("Grammar: its recognition context is gone");
    return *context_;
}

void RecoGrammar::cmdLoadFromFile(const QString& path, int loadOption)
{
    if (loadOption != 0 && loadOption != 1)
        throw PlatformError("Grammar: load option " + std::to_string(loadOption) + " is neither 0 nor 1");
    GrammarDefinition loaded = readGrammarFile(path);
    // Rules are replaced only after the file has been read and parsed, so a failure keeps the old
    // rules. The context hears of it only if rules were active.
    const bool wasActive = !activeRules_.empty();
    rules_ = std::move(loaded);
    activeRules_.clear();
    if (wasActive && context_)
        context_->grammarChanged(this, SpSharedRecoContext::Change::RulesOff);
}

void RecoGrammar::cmdSetRuleIdState(int ruleId, int state)
{
    const bool active = checkedState(state) == 1;
    SpSharedRecoContext& context = requireContext();
    if (rules_.rules.empty())
        throw PlatformError("Grammar: no rules loaded");
    std::set<size_t> next = activeRules_;
    bool found = false;
    for (size_t i = 0; i < rules_.rules.size(); ++i) {
        const GrammarRule& r = rules_.rules[i];
        // Rule id 0 matches every top-level rule, and rules that are not top-level never match.
        if (!r.topLevel || (ruleId != 0 && r.id != ruleId))
            continue;
        found = true;
        if (active)
            next.insert(i);
        else
            next.erase(i);
    }
    if (!found)
        throw PlatformError("Grammar: no top-level rule with id " + std::to_string(ruleId));
    const std::set<size_t> previous = activeRules_;
    // activeRules_ is updated before the call because the context reads activePhrases(). If the
    // call throws, for example when no phrase can be pronounced, the previous set is restored.
    activeRules_ = next;
    try {
        context.grammarChanged(this, activeRules_.empty() ? SpSharedRecoContext::Change::RulesOff
                                                          : SpSharedRecoContext::Change::RulesOn);
    } catch (...) {
        activeRules_ = previous;
        throw;
    }
}

void RecoGrammar::dictationSetState(int state)
{
    const bool active = checkedState(state) == 1;
    SpSharedRecoContext& context = requireContext();
    dictation_ = active;
    context.grammarChanged(this, active ? SpSharedRecoContext::Change::DictationOn
                                        : SpSharedRecoContext::Change::DictationOff);
}

QStringList RecoGrammar::activePhrases() const
{
    QStringList out;
    for (size_t i : activeRules_)
        out += rules_.rules[i].phrases;
    return out;
}

} // namespace platform
