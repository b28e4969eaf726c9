#pragma once
// The main window's document actions: create, edit, delete and view a
// document, the filter and its removal.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/dm/dm.h"

class QWidget;

namespace vx::docs {

class TFrmEdtDoc;

// createDocSetting: re-reads "documents in both languages" from the stored
// settings once the editor has closed.
void actDocAddExecute(QWidget* owner, data::TDM& dm, const std::function<bool()>& createDocSetting);
void actEdtDocExecute(QWidget* owner, data::TDM& dm);
// thenCurrent: the document to stand on once the delete is confirmed (the
// deleted one's neighbour as the list shows it); 0 leaves it to the list.
void actDelDocExecute(QWidget* owner, data::TDM& dm, std::int64_t thenCurrent = 0);
// Generates the current document with the busy cursor; a failure is shown,
// and so are the fields that went in as typed.
void actShowDocExecute(QWidget* owner, data::TDM& dm);
// Names the fields whose value could not be written in words (a generated
// document keeps them as typed); nothing when there are none.
void reportUnreadable(QWidget* owner, const std::vector<std::string>& fields);
void actFilterExecute(QWidget* owner, data::TDM& dm);
void actDelFilterExecute(QWidget* owner, data::TDM& dm);

}  // namespace vx::docs
