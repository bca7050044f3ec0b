/*
 * Draws the contacts in memory, in log order, before anything is written. It first fixes a call
 * index for each record, then walks the records with a clock that only moves forward, and either
 * copies a recent contact as a duplicate or makes a new one from weighted band and mode picks. The
 * bad-band cases are marked last, over the finished list. The draws share the caller's generator,
 * so adding or moving one changes what follows for a given seed.
 */
#include "gen_log_plan.h"

#include <algorithm>
#include <utility>

#include "gen_log_tables.h"

namespace genlog {

namespace {

template <typename T, std::size_t N>
std::vector<double> weights(const T (&table)[N]) {
    std::vector<double> w;
    for (const auto& entry : table) {
        w.push_back(entry.weight);
    }
    return w;
}

std::vector<std::int64_t> chooseCalls(const Options& opt, Rng& rng) {
    const auto n = static_cast<std::size_t>(opt.records);
    std::vector<std::int64_t> calls(n);
    switch (opt.kind) {
        case Case::Normal: {
            const std::int64_t pool =
                opt.calls > 0 ? opt.calls : std::max<std::int64_t>(1000, 2 * opt.records);
            const Zipf zipf(pool, opt.zipf);
            for (auto& c : calls) {
                c = zipf.pick(rng);
            }
            break;
        }
        case Case::OneCall:
        case Case::OneCallBadBand:
        case Case::OneCallBadBands:
            std::fill(calls.begin(), calls.end(), static_cast<std::int64_t>(rng.below(1000)));
            break;
        case Case::BareCalls:
            for (std::size_t i = 0; i < n; ++i) {
                calls[i] = static_cast<std::int64_t>(i);
            }
            break;
        case Case::AllRepeat:
        case Case::OwnMode: {
            // Each call exactly `repeats` times (the last one perhaps more), shuffled.
            for (std::size_t i = 0; i < n; ++i) {
                calls[i] = static_cast<std::int64_t>(i) / opt.repeats;
            }
            // A single call left over would not repeat, so it joins the one before: 9 records at 4
            // repeats give 4 and 5 occurrences. A remainder of two or more repeats already and
            // stays.
            if (n % static_cast<std::size_t>(opt.repeats) == 1 && n > 1) {
                calls[n - 1] = calls[n - 2];
            }
            // Fisher-Yates with our own draws, as std::shuffle may differ between libraries.
            for (std::size_t i = n; i > 1; --i) {
                std::swap(calls[i - 1], calls[rng.below(i)]);
            }
            break;
        }
    }
    return calls;
}

// Seconds between two QSOs: mostly a running session, sometimes a pause,
// now and then a night or a few days off.
std::int64_t gap(Rng& rng) {
    // One draw picks the kind of gap, a second its length: 75% session, 23.8% pause, 1% hours,
    // 0.2% days. The shortest is 15 seconds, so the clock always rises.
    const double u = rng.unit();
    if (u < 0.75) {
        return rng.between(15, 180);
    }
    if (u < 0.988) {
        return rng.between(180, 1800);
    }
    if (u < 0.998) {
        return rng.between(3600, 14 * 3600);
    }
    return rng.between(86400, 4 * 86400);
}

}  // namespace

Plan plan(const Options& opt, Rng& rng) {
    const Weighted bandPick(weights(kBands));
    const Weighted modePick(weights(kModes));
    Plan out;
    std::vector<Qso>& qsos = out.qsos;
    const auto n = static_cast<std::size_t>(opt.records);
    qsos.reserve(n);
    std::vector<std::int64_t> calls = chooseCalls(opt, rng);
    // The one call works only a few bands and modes.
    std::vector<std::pair<std::size_t, std::size_t>> oneCallSlots;
    if (opt.kind == Case::OneCall || opt.kind == Case::OneCallBadBand ||
        opt.kind == Case::OneCallBadBands) {
        for (std::size_t i = 0; i < 3; ++i) {
            oneCallSlots.emplace_back(bandPick.pick(rng), modePick.pick(rng));
        }
        oneCallSlots.emplace_back(oneCallSlots[0].first, oneCallSlots[1].second);
    }
    std::int64_t clock = rng.between(0, 365 * 86400);
    // Bare calls: every call distinct, so no QSO is logged again.
    const double dupeShare = opt.kind == Case::BareCalls ? 0.0 : opt.dupesPct / 100.0;
    for (std::size_t i = 0; i < n; ++i) {
        clock += gap(rng);
        if (i > 0 && rng.chance(dupeShare)) {
            // The same contact logged again a few seconds after a recent one.
            const std::size_t back = std::min<std::size_t>(i, 1 + rng.below(8));
            // Near the start the reach is cut to what exists: at i = 3 a step of 6 goes back only
            // 3, to the first QSO. The copy keeps ownMode, and may itself be of a duplicate.
            Qso dupe = qsos[i - back];
            dupe.time += rng.between(0, 40);
            // A duplicate may lie up to 40 seconds past the contact it copies and so beyond the
            // clock; the next QSO must still come later.
            clock = std::max(clock, dupe.time);
            qsos.push_back(dupe);
            ++out.dupes;
            continue;
        }
        // Braces evaluate from left to right, which fixes the band's draw before the mode's.
        Qso q{calls[i], clock, bandPick.pick(rng), modePick.pick(rng)};
        q.ownMode = static_cast<std::int64_t>(i);
        if (!oneCallSlots.empty()) {
            const auto& slot = oneCallSlots[rng.below(oneCallSlots.size())];
            q.band = slot.first;
            q.mode = slot.second;
        }
        qsos.push_back(q);
    }
    if (opt.kind == Case::OneCallBadBand && n > 0) {
        // Far from every other time, so that no window reaches it.
        Qso& bad = qsos[n / 2];
        for (const Qso& q : qsos) {
            bad.time = std::max(bad.time, q.time);
        }
        bad.time += 30 * 86400;
        bad.badBand = true;
    }
    if (opt.kind == Case::OneCallBadBands) {
        for (Qso& q : qsos) {
            q.badBand = true;
        }
    }
    return out;
}

}  // namespace genlog
