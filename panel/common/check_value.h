// A check box's value as a 16-bit number: 0 unchecked, 1 checked, 2 checked
// and greyed.
#pragma once

#include <cstdint>

class QCheckBox;

int16_t checkValue(const QCheckBox* box);
// Values other than 0, 1 and 2 show as checked. Setting the value the box
// already has changes nothing, so costs no repaint.
void setCheckValue(QCheckBox* box, int16_t value);
