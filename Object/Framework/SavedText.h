#pragma once
// Texts of a saved record read back whole. A saved text is a length word and
// that many characters; the reader keeps every character the record holds,
// however long, so a text reads back as it was written. The record bounds
// what is read: a length past the record's end gives the characters there.
#include <engine/EngineTypes.h>

#include <mfc/CString.h>

#include <string>

// The saved text at the read position, whole; "" without a message or an
// engine.
std::string ReadSavedString(MessageHandle hRead);

// The same as a CString.
CString ReadSavedCString(MessageHandle hRead);
