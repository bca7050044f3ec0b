// A window rule that belongs with form_rules.h: the Qt window keeps the same
// one inline (fitToLayout in app/form_layout.cpp), until both windows take it
// from one place.
#pragma once

namespace kmv::form {

// The layout was drawn for a narrow 8-point sans. Where the font the system
// gives is wider, it is narrowed in these steps (percent of its own width),
// just enough for the captions to fit their boxes: "Source file:" on one
// line, the seconds label in its two lines, the second radio button's
// caption beside its circle.
inline constexpr int kWidestStretch = 100;
inline constexpr int kNarrowestStretch = 70;
inline constexpr int kStretchStep = 5;

// The first stretch from the widest down at which `fits(stretch)` holds, or
// the narrowest.
template <typename Fits>
int fittingStretch(Fits fits) {
    for (int stretch = kWidestStretch; stretch > kNarrowestStretch; stretch -= kStretchStep) {
        if (fits(stretch)) {
            return stretch;
        }
    }
    return kNarrowestStretch;
}

}  // namespace kmv::form
