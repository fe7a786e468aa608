/*
 * Gives a list view one fixed set of settings. The view takes ownership of neither model nor
 * delegate, so the caller must keep both alive.
 */
#include "shared/painted_list.h"

#include <QListView>

namespace tervanis {

void setUpPaintedList(QListView *list, QAbstractItemModel *model, QAbstractItemDelegate *delegate, bool uniformRows)
{
    list->setModel(model);
    list->setItemDelegate(delegate);
    // Uniform sizes let the view measure one row for the rest.
    list->setUniformItemSizes(uniformRows);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->viewport()->setAutoFillBackground(false);
}

} // namespace tervanis
