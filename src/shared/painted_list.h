#pragma once

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;

namespace tervanis {

// Sets a list up for rows that a delegate paints as cards: no selection or editing, hover tracked, no frame,
// smooth scrolling, the pane's background showing through. Rows of one height unless `uniformRows` is false.
void setUpPaintedList(QListView *list, QAbstractItemModel *model, QAbstractItemDelegate *delegate, bool uniformRows = true);

} // namespace tervanis
