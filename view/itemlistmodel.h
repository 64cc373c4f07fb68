#pragma once

#include "common/form.h"

#include <QAbstractListModel>

namespace view {

// A list control's items (a list view's, a combo box's) as a Qt model, read straight from the
// logic's item list: no copy of the items is kept, so an insertion or removal anywhere costs what
// the item list's own costs, not a shift of every row behind it (QListWidget keeps its rows in one
// array). The player lists can hold a whole crowded room.
//
// The item list changes before the model hears of it; the row count that Qt sees follows the
// notifications, so Qt always finds the count it expects between its before- and after-signals.
class ItemListModel final : public QAbstractListModel {
public:
    ItemListModel(const common::Control& control, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The control's item list has gained a row at `row` / lost the row at `row` / been
    // replaced whole.
    void inserted(int row);
    void removed(int row);
    void reset();
    // An empty list has been given all of the control's items: told as rows inserted, which a
    // view takes in one go as it does a reset, but an editable combo box is spared emptying its
    // field before it puts the first entry in it.
    void filled();
    bool empty() const { return m_rows == 0; }

private:
    const common::Control& m_control;
    int m_rows = 0;
};

} // namespace view
