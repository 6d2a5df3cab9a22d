#pragma once
// What a customer reads on a screen must be words: no message key of the tables anywhere in a
// shown text, and no blank where a button, a menu entry or a sheet's title needs a word.

#include <QStringList>
#include <QWidget>

namespace rododez::testing {

// Every message key of the four tables, and every table text that is spelt like a key (the
// English table's misspelt copies of keys).
const QStringList& tableKeys();

// One line per fault under `root`: a shown text (a label, a button, a field's hint, a kit text
// view, or anything assistive technology reads) that holds a table key, and a button, link, menu
// entry, settings sheet title, entry or logout bar whose text is blank. Only what is visible
// counts. Empty when the screen reads as words.
QStringList wordFindings(QWidget* root);

}  // namespace rododez::testing
