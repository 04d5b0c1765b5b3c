// A byte text box as assistive technologies read it: an editable text
// with its caret and selection, giving the same text as the box itself.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The factory for QAccessible::installFactory: a byte text box's
// interface, none for anything else.
QAccessibleInterface* byteTextAccessible(const QString& className, QObject* object);
