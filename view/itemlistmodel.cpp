/*
 * Answers Qt from two sources: the row count comes from m_rows, the texts live from the control's
 * items. Each notification, called after the item list has changed, brings m_rows into step
 * between Qt's begin and end signals.
 */
#include "itemlistmodel.h"

#include "text.h"

namespace view {

ItemListModel::ItemListModel(const common::Control& control, QObject* parent)
    : QAbstractListModel(parent), m_control(control), m_rows(control.items().count())
{
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // Checked against the live list, not m_rows: after a removal Qt hasn't heard of yet, its last
    // row is already past the end.
    if (!index.isValid() || row < 0 || row >= m_control.items().count())
        return {};
    // An editable combo box reads its entries' texts in the edit role.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return fromBytes(m_control.items().at(row));
    return {};
}

void ItemListModel::inserted(int row)
{
    beginInsertRows(QModelIndex(), row, row);
    ++m_rows;
    endInsertRows();
}

void ItemListModel::removed(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    endRemoveRows();
}

void ItemListModel::reset()
{
    beginResetModel();
    m_rows = m_control.items().count();
    endResetModel();
}

void ItemListModel::filled()
{
    const int rows = m_control.items().count();
    // An insertion needs an empty model and at least one item: three items give rows 0 to 2, none
    // would give 0 to -1.
    if (m_rows != 0 || rows == 0) {
        reset();
        return;
    }
    beginInsertRows(QModelIndex(), 0, rows - 1);
    m_rows = rows;
    endInsertRows();
}

} // namespace view
