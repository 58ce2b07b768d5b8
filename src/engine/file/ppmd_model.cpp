/*
 * Keeps the PPMd context tree up to date after each coded symbol, and builds its initial state.
 * Once the coder finds a symbol it calls update1First, update1, update2 or updateBinary. Each of
 * these stores the state in foundState_, raises counts, calls rescale when a count passes
 * kMaxFreq, and then moves on through nextContext or updateModel. updateModel adds the symbol to
 * the contexts between maxContext_ and minContext_, and createSuccessors turns text references
 * into real contexts. minContext_, maxContext_, foundState_ and orderFall_ carry the position
 * between calls, and any failed heap allocation rebuilds the model through restart.
 */
#include "engine/file/ppmd_model.h"

namespace engine {

namespace {

// Sizes the chain in createSuccessors: at most one state per order, from the top down to order 0.
constexpr int kMaxOrder = 16;

} // namespace

PpmdModel::PpmdModel(int maxOrder, int memoryMiB) : heap_(memoryMiB), maxOrder_(maxOrder)
{
    restart();
}

void PpmdModel::swapStates(Ref a, Ref b)
{
    std::byte t[kStateSize];
    std::memcpy(t, heap_.at(a), kStateSize);
    std::memcpy(heap_.at(a), heap_.at(b), kStateSize);
    std::memcpy(heap_.at(b), t, kStateSize);
}

void PpmdModel::restart()
{
    heap_.reset();
    tables_.reset();
    charMask_.fill(0);
    // escCount_ starts at 1, so the zeroed charMask_ masks nothing.
    escCount_ = 1;
    prevSuccess_ = 0;
    initEsc_ = 0;

    // Order 0: every byte once, in ascending order.
    const Ref root = heap_.allocContext();
    setSuffix(root, 0);
    setNumStats(root, 256);
    setSummFreq(root, 257);
    // A context is one 12-byte unit and two 6-byte states fit one unit, so 128 units hold 256
    // states. The sum 257 is the 256 counts of 1 plus 1 for escape.
    const Ref table = heap_.allocUnits(128);
    setStats(root, table);
    for (int i = 0; i < 256; ++i) {
        const Ref s = table + static_cast<Ref>(i) * kStateSize;
        setSymbol(s, i);
        setFreq(s, 1);
        setSuccessor(s, 0);
    }
    // Above it the contexts of a run of zero bytes, up to the maximum order.
    Ref context = root;
    Ref state = table;
    for (int order = 1; order <= maxOrder_; ++order) {
        const Ref child = heap_.allocContext();
        setNumStats(child, 1);
        setSuffix(child, context);
        const Ref one = oneState(child);
        setSymbol(one, 0);
        setFreq(one, 1);
        setSuccessor(one, 0);
        // Symbol 0 of each context leads one order up, so a run of zero bytes climbs the chain.
        setSuccessor(state, child);
        context = child;
        state = one;
    }
    // Coding starts one order below the top, as if the data followed zero bytes. The top
    // context is only a placeholder: the first update gives it the first symbol of the data.
    emptyTop_ = context;
    maxContext_ = context;
    minContext_ = suffix(context);
    orderFall_ = 1;
    foundState_ = numStats(minContext_) == 1 ? oneState(minContext_) : stats(minContext_);
}

// Halves every count of minContext_ and re-sorts the table by descending count, dropping symbols
// whose count reaches 0.
void PpmdModel::rescale()
{
    const Ref mc = minContext_;
    const int oldStats = numStats(mc);
    const Ref table = stats(mc);
    Ref s = foundState_;
    // The found symbol moves to the front.
    for (; s != table; s -= kStateSize)
        swapStates(s, s - kStateSize);
    // escFreq starts as the count sum minus the found count; the loop subtracts the other counts,
    // which leaves the escape share.
    int escFreq = static_cast<int>(summFreq(mc)) - freq(s);
    // With orderFall_ nonzero, halving rounds up, so a count of 1 stays 1; at 0 it becomes 0 and
    // is dropped below. Example: a found count of 125 with adder 1 becomes (125 + 4 + 1) >> 1 =
    // 65.
    const int adder = orderFall_ != 0;
    setFreq(s, (freq(s) + 4 + adder) >> 1);
    int sum = freq(s);
    for (int i = oldStats - 1; i > 0; --i) {
        s += kStateSize;
        escFreq -= freq(s);
        setFreq(s, (freq(s) + adder) >> 1);
        sum += freq(s);
        // A count larger than its predecessor's moves forward past every smaller count but ahead
        // of none it equals, so equal counts keep their order.
        if (freq(s) > freq(s - kStateSize)) {
            // Stable insertion towards the front.
            std::byte moved[kStateSize];
            std::memcpy(moved, heap_.at(s), kStateSize);
            // Byte 1 of a state is its count.
            const int f = static_cast<int>(moved[1]);
            Ref to = s;
            do {
                copyState(to, to - kStateSize);
                to -= kStateSize;
            } while (to != table && f > freq(to - kStateSize));
            std::memcpy(heap_.at(to), moved, kStateSize);
        }
    }
    int newStats = oldStats;
    // Sorting leaves zero counts at the end; each one dropped adds 1 to the escape share.
    if (freq(s) == 0) {
        int zeros = 0;
        do {
            ++zeros;
            s -= kStateSize;
        } while (freq(s) == 0);
        escFreq += zeros;
        newStats -= zeros;
        setNumStats(mc, newStats);
        // With one symbol left, its count is halved (rounding up) once per halving of escFreq,
        // until escFreq is at most 1. Example: count 40 and escFreq 6 give 20 and 3, then 10 and
        // 1, so the count ends at 10.
        if (newStats == 1) {
            std::byte first[kStateSize];
            std::memcpy(first, heap_.at(table), kStateSize);
            int f = static_cast<int>(first[1]);
            do {
                f -= f >> 1;
                escFreq >>= 1;
            } while (escFreq > 1);
            first[1] = static_cast<std::byte>(f);
            heap_.freeUnits(table, (oldStats + 1) >> 1);
            std::memcpy(heap_.at(oneState(mc)), first, kStateSize);
            foundState_ = oneState(mc);
            return;
        }
        const int n0 = (oldStats + 1) >> 1;
        const int n1 = (newStats + 1) >> 1;
        // The table shrinks only when its unit count changes; for example, 4 and 3 states both
        // fill 2 units.
        if (n0 != n1)
            setStats(mc, heap_.shrinkUnits(table, n0, n1));
    }
    // The escape share is halved rounding up; for example, escFreq 5 adds 3.
    setSummFreq(mc, static_cast<std::uint32_t>(sum + escFreq - (escFreq >> 1)));
    foundState_ = stats(mc);
}

// Walks down the suffixes from minContext_ and collects each state of the symbol whose successor
// is still the text reference upBranch. The new contexts hang below the successor of the first
// state that leads elsewhere, or below order 0 when none does. skip leaves foundState_ for the
// caller to link. Returns the highest new context, the existing one when nothing was collected, or
// 0 when the heap is full.
PpmdModel::Ref PpmdModel::createSuccessors(bool skip)
{
    Ref c = minContext_;
    const Ref upBranch = successor(foundState_);
    const int sym = symbol(foundState_);
    std::array<Ref, kMaxOrder + 1> chain;
    int n = 0;
    if (!skip)
        chain[n++] = foundState_;
    while (suffix(c) != 0) {
        c = suffix(c);
        Ref s;
        if (numStats(c) != 1) {
            s = stats(c);
            while (symbol(s) != sym)
                s += kStateSize;
        } else {
            s = oneState(c);
        }
        if (successor(s) != upBranch) {
            c = successor(s);
            if (n == 0)
                return c;
            break;
        }
        chain[n++] = s;
    }
    if (n == 0)
        return c;
    // The new contexts start with the symbol that followed last time, with a count inherited
    // from the context they hang below.
    const int upSymbol = byteAt(upBranch);
    // Successors point one text byte further on, so the new contexts keep following the text.
    const Ref upSuccessor = upBranch + 1;
    int upFreq;
    if (numStats(c) == 1) {
        upFreq = freq(oneState(c));
    } else {
        Ref s = stats(c);
        while (symbol(s) != upSymbol)
            s += kStateSize;
        // cf is the count above 1, and s0 is the rest of the sum beyond one per symbol. Example:
        // cf 10 and s0 4 give 2·10 > 4, so upFreq = 1 + (20 + 12 − 1) / 8 = 4. cf 1 and s0 4 give
        // 2 ≤ 4 and 5 > 4, so upFreq = 2.
        const std::uint32_t cf = static_cast<std::uint32_t>(freq(s)) - 1;
        const std::uint32_t s0 = summFreq(c) - static_cast<std::uint32_t>(numStats(c)) - cf;
        upFreq = 1 + static_cast<int>((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
    }
    do {
        const Ref child = heap_.allocContext();
        if (child == 0)
            return 0;
        setNumStats(child, 1);
        const Ref one = oneState(child);
        setSymbol(one, upSymbol);
        setFreq(one, upFreq);
        setSuccessor(one, upSuccessor);
        setSuffix(child, c);
        // chain[--n] takes the lowest-order state first, so each new context becomes the suffix of
        // the next one created.
        setSuccessor(chain[--n], child);
        c = child;
    } while (n != 0);
    return c;
}

PpmdModel::Ref PpmdModel::findState(Ref c, int sym) const
{
    if (numStats(c) == 1)
        return oneState(c);
    Ref s = stats(c);
    while (symbol(s) != sym)
        s += kStateSize;
    return s;
}

void PpmdModel::updateSuffix(Ref c, int sym)
{
    // A lone state's count is capped at 32 and has no sum to update. In a table, the symbol swaps
    // one place forward once its count reaches its predecessor's.
    if (numStats(c) == 1) {
        const Ref p = oneState(c);
        if (freq(p) < 32)
            setFreq(p, freq(p) + 1);
        return;
    }
    Ref p = stats(c);
    if (symbol(p) != sym) {
        do {
            p += kStateSize;
        } while (symbol(p) != sym);
        if (freq(p) >= freq(p - kStateSize)) {
            swapStates(p, p - kStateSize);
            p -= kStateSize;
        }
    }
    if (freq(p) < kSuffixGainLimit) {
        setFreq(p, freq(p) + 2);
        setSummFreq(c, summFreq(c) + 2);
    }
}

void PpmdModel::updateModel()
{
    const Ref fs = foundState_;
    const int fsym = symbol(fs);
    const int ffreq = freq(fs);
    Ref fSuccessor = successor(fs);
    // At the top order, a symbol whose suffix already leads to a context simply follows it.
    if (orderFall_ == 0) {
        const Ref up = findState(suffix(minContext_), fsym);
        if (!isText(successor(up))) {
            minContext_ = maxContext_ = successor(up);
            setSuccessor(fs, minContext_);
            return;
        }
    }
    // Only a symbol whose count is below 31 teaches the suffix.
    if (ffreq < kMaxFreq / 4 && suffix(minContext_) != 0)
        updateSuffix(suffix(minContext_), fsym);
    if (orderFall_ == 0) {
        minContext_ = maxContext_ = createSuccessors(true);
        if (minContext_ == 0) {
            restart();
            return;
        }
        setSuccessor(foundState_, minContext_);
        return;
    }
    // The symbol is appended to the text area, and its reference becomes the provisional successor
    // of the states added below; a full heap restarts the model.
    Ref newSuccessor = heap_.appendText(static_cast<std::byte>(fsym));
    if (newSuccessor == 0) {
        restart();
        return;
    }
    if (fSuccessor != 0) {
        if (isText(fSuccessor)) {
            fSuccessor = createSuccessors(false);
            if (fSuccessor == 0) {
                restart();
                return;
            }
        }
        // Back at the top order, the added states lead to the real context fSuccessor, and when
        // there are any, the text byte just appended is taken back.
        if (--orderFall_ == 0) {
            newSuccessor = fSuccessor;
            if (maxContext_ != minContext_)
                heap_.dropTextByte();
        }
    } else {
        // A state without a successor gets the text reference, and coding continues from the same
        // context.
        setSuccessor(foundState_, newSuccessor);
        fSuccessor = minContext_;
    }
    // Add the symbol to every context above the one it was found in.
    const std::uint32_t ns = static_cast<std::uint32_t>(numStats(minContext_));
    // s0 is the sum of minContext_ beyond one per symbol, less the found count's excess over 1.
    const std::uint32_t s0 = summFreq(minContext_) - ns - static_cast<std::uint32_t>(freq(foundState_) - 1);
    for (Ref c = maxContext_; c != minContext_; c = suffix(c)) {
        if (c == emptyTop_) {
            // The placeholder takes the symbol as its only one, with the lowest count.
            const Ref one = oneState(c);
            setSymbol(one, fsym);
            setFreq(one, 1);
            setSuccessor(one, newSuccessor);
            emptyTop_ = 0;
            continue;
        }
        const int ns1 = numStats(c);
        if (ns1 != 1) {
            // An even number of states fills its units exactly, so one more unit is needed; ns1 >>
            // 1 is the current unit count.
            if ((ns1 & 1) == 0) {
                const Ref grown = heap_.expandUnits(stats(c), ns1 >> 1);
                if (grown == 0) {
                    restart();
                    return;
                }
                setStats(c, grown);
            }
            const std::uint32_t n1 = static_cast<std::uint32_t>(ns1);
            // Example: ns1 2, ns 10 and sum 12 give +1 for 4 < 10 and +2 for 8 ≤ 10 with 12 ≤ 16,
            // so +3.
            setSummFreq(c, summFreq(c) + (2 * n1 < ns) + 2 * ((4 * n1 <= ns) & (summFreq(c) <= 8 * n1)));
        } else {
            const Ref table = heap_.allocUnits(1);
            if (table == 0) {
                restart();
                return;
            }
            copyState(table, oneState(c));
            setStats(c, table);
            // The count doubles below 30 and becomes 120 from 30 up. The sum adds initEsc_ from
            // the last binary escape, plus 1 when minContext_ has more than 3 symbols.
            setFreq(table, freq(table) < kMaxFreq / 4 - 1 ? 2 * freq(table) : kMaxFreq - 4);
            setSummFreq(c, static_cast<std::uint32_t>(freq(table) + initEsc_ + (ns > 3)));
        }
        // Example: found count 4, context sum 10 and s0 20 give cf = 2·4·16 = 128 and sf = 30.
        // Since 128 < 180, cf = 1 + 1 + (128 ≥ 120) = 3, and the sum gains 3. New counts range
        // from 1 to 7.
        std::uint32_t cf = 2 * static_cast<std::uint32_t>(freq(foundState_)) * (summFreq(c) + 6);
        const std::uint32_t sf = s0 + summFreq(c);
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            setSummFreq(c, summFreq(c) + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            setSummFreq(c, summFreq(c) + cf);
        }
        const Ref added = stats(c) + static_cast<Ref>(ns1) * kStateSize;
        setSuccessor(added, newSuccessor);
        setSymbol(added, fsym);
        setFreq(added, static_cast<int>(cf));
        setNumStats(c, ns1 + 1);
    }
    maxContext_ = minContext_ = fSuccessor;
}

void PpmdModel::nextContext()
{
    const Ref c = successor(foundState_);
    // Only at the top order with a real successor context can the model simply step into it.
    if (orderFall_ == 0 && !isText(c))
        minContext_ = maxContext_ = c;
    else
        updateModel();
}

void PpmdModel::update1First(Ref s)
{
    foundState_ = s;
    // prevSuccess_ is set when the symbol held over half the sum before the increment; it selects
    // the binary probability cells.
    prevSuccess_ = 2 * freq(s) > static_cast<int>(summFreq(minContext_));
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    setFreq(s, freq(s) + 4);
    if (freq(s) > kMaxFreq)
        rescale();
    nextContext();
}

void PpmdModel::update1(Ref s)
{
    foundState_ = s;
    setFreq(s, freq(s) + 4);
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    // Rescale is checked only after the count overtakes its predecessor and swaps forward.
    if (freq(s) > freq(s - kStateSize)) {
        swapStates(s, s - kStateSize);
        foundState_ = s - kStateSize;
        if (freq(foundState_) > kMaxFreq)
            rescale();
    }
    nextContext();
}

void PpmdModel::update2(Ref s)
{
    foundState_ = s;
    setFreq(s, freq(s) + 4);
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    if (freq(s) > kMaxFreq)
        rescale();
    // A new escCount_ makes every current mask stale without clearing charMask_.
    ++escCount_;
    updateModel();
}

void PpmdModel::updateBinary(Ref s)
{
    foundState_ = s;
    // binary() indexes 128 rows by freq − 1, so the count stops at 128.
    if (freq(s) < 128)
        setFreq(s, freq(s) + 1);
    prevSuccess_ = 1;
    nextContext();
}

void PpmdModel::maskContext(Ref c)
{
    const Ref table = stats(c);
    const int n = numStats(c);
    for (int i = 0; i < n; ++i)
        charMask_[symbol(table + static_cast<Ref>(i) * kStateSize)] = escCount_;
    // escapeToSuffix compares numMasked_ to a suffix's symbol count to skip suffixes that hold
    // nothing new.
    numMasked_ = n;
}

PpmdEscapeTables::See* PpmdModel::makeEscFreq(std::uint32_t& escFreq)
{
    const Ref mc = minContext_;
    const int n = numStats(mc);
    // A context holding all 256 byte values escapes with a fixed 1 and no SEE cell; callers skip
    // SEE updates on nullptr.
    if (n == 256) {
        escFreq = 1;
        return nullptr;
    }
    PpmdEscapeTables::See& see = tables_.see(n, numMasked_, static_cast<int>(summFreq(mc)), numStats(suffix(mc)));
    escFreq = see.takeMean();
    return &see;
}

std::uint16_t& PpmdModel::binaryProbability(Ref c)
{
    return tables_.binary(freq(oneState(c)), numStats(suffix(c)), prevSuccess_);
}

} // namespace engine
