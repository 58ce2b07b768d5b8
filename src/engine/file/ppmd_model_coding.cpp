// Coding of one symbol by PpmdModel: the first context, then masked suffix contexts.
#include "engine/file/ppmd_model.h"

namespace engine {

namespace {

// Binary probabilities are out of 2^14, matching kBinScale.
constexpr int kBinShift = 14;
constexpr std::uint32_t kBinScale = PpmdEscapeTables::kBinScale;
constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

} // namespace

void PpmdModel::escapeBinary(Ref s, std::uint16_t& probability)
{
    PpmdEscapeTables::binaryEscape(probability);
    // probability >> 10 is 0..15, because probabilities stay below 2^14; a likelier symbol gives a
    // smaller initEsc_ (for example, 16000 >> 10 = 15 gives 2). updateModel adds it to the sum of
    // a one-symbol context that gains a second symbol.
    initEsc_ = kExpEscape[probability >> 10];
    numMasked_ = 1;
    charMask_[symbol(s)] = escCount_;
    prevSuccess_ = 0;
}

bool PpmdModel::escapeToSuffix(Ref& context)
{
    // Each step down raises orderFall_. A suffix with exactly numMasked_ symbols has all of them
    // masked and is passed over.
    do {
        ++orderFall_;
        context = suffix(context);
        if (context == 0)
            return false;
    } while (numStats(context) == numMasked_);
    minContext_ = context;
    return true;
}

void PpmdModel::encodeSymbol(PpmdRangeEncoder& rc, int sym)
{
    Ref mc = minContext_;
    if (numStats(mc) != 1) {
        Ref s = stats(mc);
        const std::uint32_t total = summFreq(mc);
        if (symbol(s) == sym) {
            rc.encode(0, static_cast<std::uint32_t>(freq(s)), total);
            update1First(s);
            rc.normalize();
            return;
        }
        // A symbol found past the first, or an escape, clears prevSuccess_.
        prevSuccess_ = 0;
        std::uint32_t low = static_cast<std::uint32_t>(freq(s));
        for (int i = numStats(mc) - 1; i > 0; --i) {
            s += kStateSize;
            if (symbol(s) == sym) {
                rc.encode(low, static_cast<std::uint32_t>(freq(s)), total);
                update1(s);
                rc.normalize();
                return;
            }
            low += static_cast<std::uint32_t>(freq(s));
        }
        // The escape takes whatever the sum holds beyond the symbol counts.
        rc.encode(low, total - low, total);
        maskContext(mc);
    } else {
        const Ref s = oneState(mc);
        std::uint16_t& bs = binaryProbability(mc);
        if (symbol(s) == sym) {
            rc.encodeShift(0, bs, kBinShift);
            PpmdEscapeTables::binaryHit(bs);
            updateBinary(s);
            rc.normalize();
            return;
        }
        // A hit takes [0, bs) of 2^14, and the escape takes the rest.
        rc.encodeShift(bs, kBinScale - bs, kBinShift);
        escapeBinary(s, bs);
    }
    // Each pass codes in the next suffix with only unmasked symbols, whose counts plus the SEE
    // estimate form the total.
    for (;;) {
        rc.normalize();
        if (!escapeToSuffix(mc))
            return;   // the end marker escaped out of order 0
        std::uint32_t escFreq;
        PpmdEscapeTables::See* see = makeEscFreq(escFreq);
        const Ref table = stats(mc);
        std::uint32_t sum = 0;
        std::uint32_t low = 0;
        Ref found = 0;
        Ref s = table;
        // left counts the unmasked symbols still to visit, so the scan stops after the last one;
        // low is the sum of unmasked counts before the symbol.
        for (int left = numStats(mc) - numMasked_; left > 0; s += kStateSize) {
            if (charMask_[symbol(s)] == escCount_)
                continue;
            --left;
            if (symbol(s) == sym) {
                found = s;
                low = sum;
            }
            sum += static_cast<std::uint32_t>(freq(s));
        }
        if (found != 0) {
            rc.encode(low, static_cast<std::uint32_t>(freq(found)), sum + escFreq);
            if (see != nullptr)
                see->recordHit();
            update2(found);
            // escCount_ wraps from 255 to 0 in update2; clearing charMask_ keeps old marks from
            // matching the restarted counter.
            if (escCount_ == 0) {
                charMask_.fill(0);
                escCount_ = 1;
            }
            rc.normalize();
            return;
        }
        rc.encode(sum, escFreq, sum + escFreq);
        if (see != nullptr)
            see->recordEscape(sum + escFreq);
        maskContext(mc);
    }
}

int PpmdModel::decodeSymbol(PpmdRangeDecoder& rc)
{
    Ref mc = minContext_;
    if (numStats(mc) != 1) {
        Ref s = stats(mc);
        const std::uint32_t total = summFreq(mc);
        const std::uint32_t count = rc.threshold(total);
        // threshold yields total when the range has collapsed, and a damaged code can point past
        // total.
        if (count >= total)
            return kBadStream;
        std::uint32_t high = static_cast<std::uint32_t>(freq(s));
        if (count < high) {
            rc.decode(0, high);
            const int sym = symbol(s);
            update1First(s);
            rc.normalize();
            return sym;
        }
        prevSuccess_ = 0;
        for (int i = numStats(mc) - 1; i > 0; --i) {
            s += kStateSize;
            high += static_cast<std::uint32_t>(freq(s));
            // high accumulates counts until it passes count, so the symbol's interval is [high −
            // freq, high).
            if (high > count) {
                rc.decode(high - static_cast<std::uint32_t>(freq(s)), static_cast<std::uint32_t>(freq(s)));
                const int sym = symbol(s);
                update1(s);
                rc.normalize();
                return sym;
            }
        }
        // After the loop, high is the sum of all counts, so the rest up to total is the escape.
        rc.decode(high, total - high);
        maskContext(mc);
    } else {
        const Ref s = oneState(mc);
        std::uint16_t& bs = binaryProbability(mc);
        if (rc.thresholdShift(kBinShift) < bs) {
            rc.decode(0, bs);
            PpmdEscapeTables::binaryHit(bs);
            const int sym = symbol(s);
            updateBinary(s);
            rc.normalize();
            return sym;
        }
        rc.decode(bs, kBinScale - bs);
        escapeBinary(s, bs);
    }
    // Holds the unmasked states of the current suffix, so the search below need not skip masks.
    std::array<Ref, 256> candidates;
    for (;;) {
        rc.normalize();
        if (!escapeToSuffix(mc))
            return kEndMarker;
        std::uint32_t escFreq;
        PpmdEscapeTables::See* see = makeEscFreq(escFreq);
        const int unmasked = numStats(mc) - numMasked_;
        // A context with no unmasked symbol cannot have been coded here.
        if (unmasked <= 0)
            return kBadStream;
        std::uint32_t sum = 0;
        Ref s = stats(mc);
        for (int n = 0; n < unmasked; s += kStateSize) {
            if (charMask_[symbol(s)] == escCount_)
                continue;
            candidates[static_cast<std::size_t>(n++)] = s;
            sum += static_cast<std::uint32_t>(freq(s));
        }
        const std::uint32_t total = sum + escFreq;
        const std::uint32_t count = rc.threshold(total);
        if (count >= total)
            return kBadStream;
        if (count < sum) {
            std::uint32_t high = 0;
            int k = 0;
            // Since count < sum, this loop stops within the gathered candidates.
            while ((high += static_cast<std::uint32_t>(freq(candidates[static_cast<std::size_t>(k)]))) <= count)
                ++k;
            const Ref hit = candidates[static_cast<std::size_t>(k)];
            rc.decode(high - static_cast<std::uint32_t>(freq(hit)), static_cast<std::uint32_t>(freq(hit)));
            if (see != nullptr)
                see->recordHit();
            const int sym = symbol(hit);
            update2(hit);
            if (escCount_ == 0) {
                charMask_.fill(0);
                escCount_ = 1;
            }
            rc.normalize();
            return sym;
        }
        rc.decode(sum, escFreq);
        if (see != nullptr)
            see->recordEscape(total);
        maskContext(mc);
    }
}

} // namespace engine
