// The animated title screen shown once at start-up: the name in six
// block-letter tiles, climbing credits, a marquee and cycling colours. It
// runs until a key is pressed and removes every window it made.
#pragma once

// The time between two steps of the animation, so that it runs at a pace a
// person can read on any terminal.
constexpr int kTitleStepMs = 45;
constexpr int kTitleCreditMs = 90;

// Shows the title until a key is pressed (the key is consumed).
void title_screen();
