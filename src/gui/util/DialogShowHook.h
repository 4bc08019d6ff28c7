#pragma once

#include <functional>

class QDialog;

// Lets widget tests look at the real dialogs of this folder and work them with key presses.
// The hook is called with the dialog once it is on screen and its modal loop runs; it must see
// to it that the dialog closes (for example by pressing a key), or the loop goes on waiting.
using DialogShowHook = std::function<void(QDialog *)>;

// An empty hook switches it off.
void setDialogShowHook(DialogShowHook hook);

// Shows the dialog modally (with the show hook, when set) and returns its result.
int execDialog(QDialog &dialog);
