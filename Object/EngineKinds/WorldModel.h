#pragma once
// The engine's world-geometry objects: world models (brush geometry moved as
// a unit), volumes (containers), brushes, the world itself, and the editor's
// area markers. The world file names a world model's or a volume's brush by
// the object's "Name", which goes into the record's file name.
#include "Framework/BaseClass.h"

class WorldModel : public BaseClass {};
class Container : public BaseClass {};
class Brush : public BaseClass {};
class World : public BaseClass {};
class OutsideDef : public BaseClass {};
class FastApproxArea : public BaseClass {};
class RaySelecter : public BaseClass {};

uint32_t WorldModelEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);
uint32_t ContainerEngineMessage(BaseClass* pObject, uint32_t msgId, void* pData, float fData);

DECLARE_CLASS_RECORD(WorldModel);
DECLARE_CLASS_RECORD(Container);
DECLARE_CLASS_RECORD(Brush);
DECLARE_CLASS_RECORD(World);
DECLARE_CLASS_RECORD(OutsideDef);
DECLARE_CLASS_RECORD(FastApproxArea);
DECLARE_CLASS_RECORD(RaySelecter);
