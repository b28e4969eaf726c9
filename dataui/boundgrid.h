#pragma once
// A view bound to a dataset model: the model, the link between the view's
// current row and the datasets', the empty-list text, and the order they are
// let go in (the link, then the view's hold on the model, then the model),
// kept in one place rather than in each window's destructor.
#include <QAbstractItemView>
#include <QPointer>
#include <QString>
#include <memory>

namespace vx::data {
class Dataset;
}

namespace vx::dataui {

class DatasetTableModel;

namespace detail {
void showEmptyText(QAbstractItemView* view, const QString& text);
QObject* linkCursor(QAbstractItemView* view);
void letGo(QAbstractItemView* view, QPointer<QObject>& link, QAbstractItemModel* model);
}  // namespace detail

template <class M>
class BoundGrid {
public:
    BoundGrid() = default;
    BoundGrid(const BoundGrid&) = delete;
    BoundGrid& operator=(const BoundGrid&) = delete;
    ~BoundGrid() { release(); }

    // The view shows model, owned here from now on (a model bound before is
    // let go first).
    M* bind(QAbstractItemView* view, std::unique_ptr<M> model) {
        release();
        view_ = view;
        model_ = model.release();
        view->setModel(model_);
        return model_;
    }
    // Without rows the view shows text, or the default text in the language
    // of the moment; one text per view, the first one installed.
    void showEmptyText(const QString& text = QString()) {
        if (view_) detail::showEmptyText(view_, text);
    }
    // From now on the view's current row and its datasets' current rows move together.
    void linkCursor() {
        if (view_ && !link_) link_ = detail::linkCursor(view_);
    }
    // Lets go of the link, then the view's hold on the model, then the model.
    void release() {
        detail::letGo(view_, link_, model_);
        model_ = nullptr;
    }

    M* get() const { return model_; }
    M* operator->() const { return model_; }
    explicit operator bool() const { return model_ != nullptr; }

private:
    QPointer<QAbstractItemView> view_;
    QPointer<M> model_;
    QPointer<QObject> link_;
};

// The model of a document's value grid: the field's description and example
// read only, its value typed; failures to store a value are shown to the user.
std::unique_ptr<DatasetTableModel> valueGridModel(data::Dataset& values);

}  // namespace vx::dataui
