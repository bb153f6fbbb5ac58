#pragma once
// Senders of trigger texts (OBJMSG_TRIGGER) to one object, to every object
// of a name, or to every object of a class.
//
// A text that is a command of the command language (CCommandMgr) is run by
// the command manager instead of being sent. The text "REMOVE" (any case)
// sent by name or class deletes the objects instead.
//
// Tracing: when the console variable "ShowTriggers" is set and not 0, each
// delivery (and each removal) prints
//     [Trigger] From '<sender>', to '<target>', msg '<text>'
// unless "FilterTriggerMsgs" is not empty and contains the text (the filter
// lists texts whose trace is suppressed).
#include <engine/EngineTypes.h>

class BaseClass;

// Sends the text to one object. Without a sender the target's own object
// is the sender. -> 1 sent (or the command's result), 0 not.
int SendTriggerText(BaseClass* pSender, ObjHandle hTarget, const char* sText);

// Sends the text to every object of the name, in engine order. An empty
// name addresses the sender itself; a name that starts with '/' addresses
// a class ("/CDoor"). -> 1 when at least one object was reached.
int SendTriggerTextByName(BaseClass* pSender, const char* sName, const char* sText);

// Sends the text to every active object whose class is the class or derives
// from it. The objects are collected before anything is sent. -> 1 when at
// least one object was reached.
int SendTriggerTextToClass(BaseClass* pSender, ClassHandle hClass, const char* sText);
