/*
 * Converts between a check box's three states and the 16-bit values 0, 1 and 2, in both
 * directions.
 */
#include "check_value.h"

#include <QCheckBox>

int16_t checkValue(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void setCheckValue(QCheckBox* box, int16_t value) {
    const Qt::CheckState state = value == 0   ? Qt::Unchecked
                                 : value == 2 ? Qt::PartiallyChecked
                                              : Qt::Checked;
    if (box->checkState() == state) return;
    // Qt turns tristate on when given PartiallyChecked, so for the other two states it is turned
    // off again after this call.
    box->setCheckState(state);
    // A user's click goes between unchecked and checked only.
    if (state != Qt::PartiallyChecked) box->setTristate(false);
}
