#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

// A file's rating as the list shows it at a glance: one word with its colour. The reason
// stays in the tooltip and the preview ("fair: cluster 120 is in use").
enum class RatingWord { Good, Damaged, Overwritten, Lost };

// Good: rated good; Overwritten: another file holds some of its clusters; Lost: rated below
// fair (nothing of it is left); Damaged: every other doubt.
RatingWord RatingWordOf(uint8_t rating, uint8_t reason);
QString RatingWordText(RatingWord word);
QColor RatingWordColour(RatingWord word);
