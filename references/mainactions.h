#pragma once
// The main window's three reference-book actions.
#include "data/dm/dm.h"

#include <memory>

class QWidget;

namespace vx::refs {

class TfrmTreeRef;
class TfrmGridRef;

// actShowDocTypeExecute: the tree of document types, modal; destroyed when it closes.
void showDocTypes(QWidget* owner, data::TDM& dm);
// actShowFieldRefExecute: the field dictionary, modeless; it frees itself when closed.
TfrmGridRef* showFieldRef(QWidget* owner, data::TDM& dm);
// actShowCatalogExecute: the catalogues, modeless; it frees itself when closed.
TfrmGridRef* showCatalog(QWidget* owner, data::TDM& dm);

// The windows as the actions build them, not yet shown (also for tests).
std::unique_ptr<TfrmTreeRef> createDocTypes(QWidget* owner, data::TDM& dm);
std::unique_ptr<TfrmGridRef> createFieldRef(QWidget* owner, data::TDM& dm);
std::unique_ptr<TfrmGridRef> createCatalog(QWidget* owner, data::TDM& dm);

}  // namespace vx::refs
