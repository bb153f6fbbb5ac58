// The saved records of the world, level and effect classes read back as a
// saved game reads them: a small world holding one object of each class
// runs a few frames, each object is written alone to an object stream, and
// every stream restores into a world without objects with the object of
// the same name and class. The streams are the seeds of the saved-objects
// fuzz target: with KESMIR_WRITE_SAVED_OBJECT_SEEDS set to a folder, the
// test writes each as "save_<class>" there
// (Object/Module/fuzz/corpus/saved_objects).
#include "tests/EngineTestWorld.h"

#include "Level/DialogueWindow.h"
#include "Framework/ObjectMsgs.h"
#include "Level/ReflectObject.h"
#include "Module/fuzz/FuzzWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace engine_test {
namespace {

const char kSeedWorld[] =
    "bounds -1000 -100 -1000 1000 500 1000\n"
    "box -1000 -10 -1000 1000 0 1000\n"
    "brush Door1 -32 0 -2 32 80 2\n"
    "brush Door2 200 0 -2 260 80 2\n"
    "brush Button1 -300 0 300 -280 40 320\n"
    "brush Rot1 300 0 300 340 40 340\n"
    "brush TwoWay1 400 0 400 440 40 440\n"
    "brush Float1 500 0 500 540 40 540\n"
    "brush Static1 600 0 600 640 40 640\n"
    "brush Lift1 -600 -10 600 -540 0 660\n"
    "brush Vol1 -900 0 -900 -860 40 -860\n"
    "brush Liquid1 -900 0 -800 -860 40 -760\n"
    "brush Acid1 -900 0 -700 -860 40 -660\n"
    "brush Pit1 -900 0 -600 -860 40 -560\n"
    "brush Wind1 -900 0 -500 -860 40 -460\n"
    "brush Dwm1 -900 0 -400 -860 40 -360\n"
    "object GameStartPoint\nName start\nPos 0 40 -300\nend\n"
    "object CDoor\nName Door1\nSpeed 160\nMoveDist 80\nMoveDir 0 1 0\nOpenWaitTime 1\n"
    "HitPoints 100\nStartOpen 1\nDestructible 1\nDestructTrigger Trig1\nend\n"
    "object CRotatingDoor\nName Door2\nSpeed 90\nRotationAngles 0 90 0\nStartOpen 1\nend\n"
    "object CRotatingWorldModel\nName Rot1\nend\n"
    "object CTwoWayWorldModel\nName TwoWay1\nend\n"
    "object CFloatingWorldModel\nName Float1\nend\n"
    "object CStaticWorldModel\nName Static1\nend\n"
    "object CTrigger\nName Trig1\nPos 0 40 -100\nTargetName1 Door1\nMessageName1 trigger\n"
    "MessageDelay1 0.5\nTargetName2 Door2\nMessageName2 trigger\nActivationCount 3\n"
    "ResetTime 1\nLocked 1\nend\n"
    "object CVelocityTrigger\nName Vel1\nPos 100 40 -100\nVelocityToTrigger 5\n"
    "Command msg Door1 trigger\nend\n"
    "object CTriggerTimer\nName Timer1\nCountDownTime 5\nend\n"
    "object CTriggerTarget\nName Target1\nPos -100 40 100\nHitsToTrigger 2\n"
    "TargetObject Door2\nTargetMessage trigger\nend\n"
    "object CTriggerWorldModel\nName Button1\nCommand msg Door2 trigger\n"
    "DistanceToActivate 64\nend\n"
    "object CExitTrigger\nName Exit1\nPos 500 40 -500\nDestinationWorld nowhere\nend\n"
    "object CCrumbleObject\nName Crumble1\nPos 200 40 200\nCrumbleFX Dust\n"
    "TimeTillCrumble 30\nend\n"
    "object CClientFX\nName Fx1\nPos 100 40 0\nFxName Sparks\nDamage 5\nend\n"
    "object CClientLightFX\nName Light1\nPos 0 100 0\nColor 255 128 0\nIntensityWaveform 3\n"
    "RadiusWaveform 2\nend\n"
    "object CBeamTechnology\nName Beam1\nPos -100 40 0\nTarget Light1\nNumBreaks 4\nend\n"
    "object CSoundFX\nName Snd1\nPos 0 40 100\nSound loop.wav\nend\n"
    "object CRandomSoundFX\nName Snd2\nPos 0 40 -100\nSoundFile1 a.wav\nSoundFile2 b.wav\nend\n"
    "object CStaticWorldModel\nName Lift1\nend\n"
    "object CKey\nName Stop0\nPos 100 50 0\nTimeStamp 2\nSoundName s.wav\nMessageTarget Trig1\n"
    "MessageName HELLO\nBezierPrev 0 0 -10\nBezierNext 10 0 0\nRotation 0 1.5 0\nend\n"
    "object CKey\nName LK0\nPos -570 -5 630\nTimeStamp 0\nMessageTarget Trig1\nMessageName BOTTOM\n"
    "end\n"
    "object CKey\nName LK01\nPos -570 95 630\nTimeStamp 2\nBezierNext 0 10 0\nend\n"
    "object CKey\nName LK02\nPos -570 -5 630\nTimeStamp 2\nBezierPrev 0 10 0\nend\n"
    "object CKeyFramer\nName Framer1\nObjectName Lift1\nBaseKeyName LK\nStartActive 1\nLooping 1\n"
    "RotationWave LINEAR\nActiveSound a.wav\nTargetName start\nend\n"
    "object CVolumeBrush\nName Vol1\nViscosity 0.5\nend\n"
    "object CLiquidVolumeBrush\nName Liquid1\nColor1 255 128 0\nPlasma4Ring 1\nend\n"
    "object CDamageVolumeBrush\nName Acid1\nDamagePerRate -5\nRate 2\nend\n"
    "object CDeathWorldModel\nName Pit1\nDamage -20\nend\n"
    "object CWindBrush\nName Wind1\nMagnitude 0 100 0\nOnlyAffect \"a b\"\nNoAffect c\nend\n"
    "object CDestructibleWorldModel\nName Dwm1\nHitPoints 50\nend\n"
    "object CDamageModel\nName Spikes1\nPos -700 40 -900\nHitPoints 60\nend\n"
    "object CDeathModel\nName Blade1\nPos -700 40 -800\nend\n"
    "object CDestructibleModel\nName Crate1\nPos -700 40 -700\nHitPoints 50\n"
    "DamageFilename d.abc\nDamageSkin d.dtx\nInitAnim idle\nChrome 1\nend\n"
    "object CScaleSprite\nName Sign1\nPos -700 40 -600\nDamagedFilename d.spr\n"
    "DestroyedFilename x.spr\nScaleX 2\nend\n"
    "object WorldProperties\nName World1\nWorldName Seeds\nFogEnable 1\nGravity 0 -1000 0\nend\n"
    "brush Rune2 700 0 -700 740 40 -660\n"
    "object CSwitch\nName Panel0\nPos -200 40 -200\nModel m.abc\nSkin s.dtx\nOnCommand msg Door1 "
    "trigger\n"
    "DistanceToActivate 13\nend\n"
    "object CSwitchManager\nName Lock1\nCode 0\nSwitchName Panel\nAccessTrigger Door1\n"
    "AccessMessage trigger\nManualReset 1\nend\n"
    "object CToggleSwitch\nName Lever0\nPos -250 40 -200\nModel m.abc\nSkin s.dtx\n"
    "ClickCommand msg Door2 trigger\nend\n"
    "object CToggleSwitchManager\nName Levers1\nCode 1\nInitialState 0\nToggleSwitchName Lever\n"
    "end\n"
    "object CTalentTrigger\nName Rune1\nPos 300 40 -300\nTalent SampleSpark\nCommand msg Door1 "
    "trigger\nStartOn 1\nend\n"
    "object CTalentTriggerBrush\nName Rune2\nTalent SampleSpark\nDims 0 0 0\nend\n"
    "object CPushableModel\nName Block1\nPos -400 16 -400\nModel m.abc\nSkin s.dtx\n"
    "DestObject start\nDestTriggerMessage done\nSlidingSound slide.wav\nend\n"
    "brush KeyBox1 800 0 -900 900 100 -800\n"
    "object Camera\nName Cam1\nPos 0 200 0\nActiveTime 5\nStartActive 1\nType 3\nend\n"
    "object CameraKey\nName CamKey1\nPos 300 40 -500\nCameraLocation 0 100 0\n"
    "TargetObject start\nend\n"
    "object CameraKeyBrush\nName KeyBox1\nDims 0 0 0\nCameraLocation 0 100 0\nend\n"
    "object MissionText\nName Mission1\nID 7\nText \"Find the way out.\"\nend\n"
    "object CinematicTrigger\nName Scene1\nPos 0 150 0\nStartOn 1\nOneTimeOnly 0\nCreateCamera 1\n"
    "ActiveTime -1\nDelay1 5\nDialogue1 1001\nWhoPlaysDialogue1 \"Nobody Title\"\n"
    "Decisions1 \"a;b\"\nReplies1 \"NONE;NONE\"\nCleanUpTriggerTarget Trig1\n"
    "CleanUpTriggerMsg trigger\nend\n"
    "object CAIBase\nName Grunt1\nPos -800 40 300\nAttributes Guard\nInvulnerable 1\n"
    "CanBeAttacked 0\nInitialMessage \"SCRIPT 2;RUN 1;IDLE\"\nend\n"
    // Puzzles, info objects, keypad, camera and laser.
    "brush Info1 700 0 -900 720 40 -880\nbrush Keypad1 750 0 -900 770 40 -880\n"
    "brush Tile00 800 0 -900 840 4 -860\nbrush PsiT0 700 -40 -800 720 0 -780\n"
    "brush Laser1 800 0 -800 802 80 -760\n"
    "object CInfoWorldModel\nName Info1\nBitmapName pic\nSoundName snd\nTriggerTarget Trig1\n"
    "TriggerMessage seen\nLocked 1\nDistanceToActivate 50\nend\n"
    "object CKeypad\nName Keypad1\nCode 12\nType Piano\nTriggerTarget Trig1\n"
    "TriggerMessage open\nend\n"
    "object CFloorTile\nName Tile00\nIndex 1\nInitialStateOn 1\nend\n"
    "object CFloorTileMgr\nName TileMgr\nBaseName Tile\nWidth 1\nTotalWidth 1\n"
    "WinTriggerObject Trig1\nWinTriggerMessage won\nend\n"
    "object CPsiTarget\nName PsiT0\nHeight 40\nend\n"
    "object CPsiTargetManager\nName PsiMgr\nPsiTarget PsiT\nend\n"
    "object CReflector\nName Refl0\nPos 600 40 -400\nLightOrigin start\nend\n"
    "object CReflectorMgr\nName ReflMgr\nBaseName Refl\nLightTargetObject start\nend\n"
    "object CReflectorTrigger\nName ReflTrig\nPos 650 40 -400\nManager ReflMgr\nend\n"
    "object CSecurityCamera\nName SecCam1\nPos 900 300 -700\nTarget start\nUseTarget 1\n"
    "DetectionSound d.wav\nColor 255 0 0\nend\n"
    "object CLaserTrigger\nName Laser1\nResetDelay 3\nTriggerObject Trig1\n"
    "TriggerMessage beam\nend\n"
    "brush LaserDev1 850 0 -800 852 80 -760\n"
    "object CLaserDevice\nName LaserDev1\nActivateImmediately 1\nActivationRate 2\n"
    "DamagePerRate -10\nend\n"
    "object CInfoSprite\nName Note1\nPos 900 40 -900\nBitmapName note\nDims 10 10 1\n"
    "DamagedFilename d.spr\nTriggerTarget Trig1\nTriggerMessage read\nend\n"
    "brush Spawner2 600 0 -900 640 40 -860\n"
    "object CAISpawner\nName Spawner1\nPos -400 40 400\nAIList \"CAIBase CAIBase\"\n"
    "BaseSpawnName Grunt\nSpawnDelay 2\nend\n"
    "object CAIWorldModelSpawner\nName Spawner2\nAIList CAIBase\nStartOn 0\nend\n"
    "brush PlateS1 -900 -10 900 -860 0 940\n"
    "object CPressurePlate\nName PlateS1\nTriggerObject Door1\nOnMessage open\nStayDown 1\nend\n"
    "object CShield\nName Shield1\nPos 600 40 600\nStartOn 1\nShieldedObject Grunt1\nend\n"
    "object CBrain\nName Brain1\nPos 650 40 600\nNumberOfHits 3\nOwner Grunt1\nend\n"
    "object CPsychicChest\nName Chest1\nPos 700 40 600\nSmall 0\nend\n"
    "object CAIMeatMonster\nName Monster1\nPos 750 40 600\nSide1 Chest1\nSide2 Brain1\n"
    "Center 0 0 0\nDeath \"Trig1 trigger\"\nend\n"
    "object CAICivilian\nName Civ0\nPos -900 40 800\nModelName m.abc\nSkinName "
    "s_%d.dtx\nSkinVariant 3\nGunStay 1\nend\n"
    "object CAICivilianManA\nName CivA\nPos -800 40 800\nend\n"
    "object CAICivilianManB\nName CivB\nPos -700 40 800\nend\n"
    "object CAICivilianManC\nName CivC\nPos -600 40 800\nend\n"
    "object CAICivilianManD\nName CivD\nPos -500 40 800\nend\n"
    "object CAICivilianWomanA\nName CivWA\nPos -400 40 800\nend\n"
    "object CAICivilianWomanB\nName CivWB\nPos -300 40 800\nGunHostage 1\nend\n"
    "object CAICivilianWomanC\nName CivWC\nPos -200 40 800\nend\n"
    "object CAICivilianBoyA\nName CivBoy\nPos -100 40 800\nend\n"
    "object CAICivilianGirlA\nName CivGirl\nPos 0 40 800\nend\n"
    "object CAIButcherBull\nName Bull0\nPos 100 40 800\nend\n"
    "object CAIButcherBullA\nName BullA\nPos 200 40 800\nend\n"
    "object CAIButcherBullB\nName BullB\nPos 300 40 800\nend\n"
    "object CAIButcherBullC\nName BullC\nPos 400 40 800\nend\n"
    "object CAICow\nName Cow0\nPos 500 40 800\nend\n"
    "object CAICowA\nName CowA\nPos 600 40 800\nend\n"
    "object CAIDog\nName Dog0\nPos 700 40 800\nend\n"
    "object CAIDogA\nName DogA\nPos 800 40 800\nend\n"
    "object CAIAnubisGuard\nName Guard0\nPos -900 40 1000\nend\n"
    "object CAIAnubisGuardA\nName GuardA\nPos -800 40 1000\nend\n"
    "object CAIAnubisGuardPrivate\nName GuardP\nPos -700 40 1000\nend\n"
    "object CAIAnubisGuardSergeant\nName GuardS\nPos -600 40 1000\nend\n"
    "object CAIAnubisGuardCaptain\nName GuardC\nPos -500 40 1000\nend\n"
    "object CAITiger\nName Tiger0\nPos -400 40 1000\nend\n"
    "object CAITigerA\nName TigerA\nPos -300 40 1000\nend\n"
    "object CAITigerB\nName TigerB\nPos -200 40 1000\nend\n"
    "object CAIWingDemon\nName Demon0\nPos -100 40 1000\nend\n"
    "object CAIWingDemonA\nName DemonA\nPos 0 40 1000\nend\n"
    "object CAIWingDemonB\nName DemonB\nPos 100 40 1000\nend\n"
    "object CAIWingDemonC\nName DemonC\nPos 200 40 1000\nend\n"
    "object CAIZombie\nName Zombie0\nPos 300 40 1000\nend\n"
    "object CAIZombieA\nName ZombieA\nPos 400 40 1000\nend\n"
    "object CAIZombieB\nName ZombieB\nPos 500 40 1000\nend\n"
    "object CAIZombieC\nName ZombieC\nPos 600 40 1000\nend\n"
    "object CAIZombieD\nName ZombieD\nPos 700 40 1000\nend\n"
    "object CAIZombieMaster\nName ZMaster0\nPos 800 40 1000\nend\n"
    "object CAIZombieMasterA\nName ZMasterA\nPos 900 40 1000\nend\n"
    "object CAIRobot\nName Robot0\nPos -900 40 1200\nend\n"
    "object CAIRobotA\nName RobotA\nPos -800 40 1200\nend\n"
    "object CAIRobotB\nName RobotB\nPos -700 40 1200\nend\n"
    "object CAIRobotC\nName RobotC\nPos -600 40 1200\nend\n"
    "object CAIDevil\nName Devil0\nPos -500 40 1200\nend\n"
    "object CAIDevilA\nName DevilA\nPos -400 40 1200\nend\n"
    "object CAIDevilB\nName DevilB\nPos -300 40 1200\nend\n"
    "object CAIEfreeti\nName Efreeti0\nPos -900 40 900\nend\n"
    "object CAIEfreetiA\nName EfreetiA\nPos -800 40 900\nend\n"
    "object CAIEfreetiB\nName EfreetiB\nPos -700 40 900\nend\n"
    "object CAIMutant\nName Mutant0\nPos -600 40 900\nend\n"
    "object CAIMutantA\nName MutantA\nPos -500 40 900\nend\n"
    "object CAIPsionic\nName Psionic0\nPos -400 40 900\nend\n"
    "object CAIPsionicBoyA\nName BoyA\nPos -300 40 900\nend\n"
    "object CAIPsionicBoyB\nName BoyB\nPos -200 40 900\nend\n"
    "object CAIPsionicGirlA\nName GirlA\nPos -100 40 900\nend\n"
    "object CAIPsionicGirlB\nName GirlB\nPos 0 40 900\nend\n"
    "object CAIPsionicGirlC\nName GirlC\nPos 100 40 900\nend\n"
    "object CAIPsiInmate\nName Inmate0\nPos 200 40 900\nend\n"
    "object CAIPsiInmateA\nName InmateA\nPos 300 40 900\nend\n"
    "object CAIPsiInmateB\nName InmateB\nPos 400 40 900\nend\n"
    "object CAITed\nName Ted1\nPos 500 40 900\nend\n"
    "object CAIVampire\nName Vampire0\nPos 600 40 900\nend\n"
    "object CAIVampireA\nName VampireA\nPos 700 40 900\nend\n"
    "object CAIPlayer\nName Double1\nPos 800 40 900\nend\n"
    "object CAIAbel\nName Abel1\nPos -900 40 -200\nOnRoof 1\nend\n"
    "object CAIAbel2\nName Abel2\nPos -800 40 -200\nFirstBloodTrg Trig1\n"
    "FirstBloodMsg trigger\nSecondStageTrg Door1\nSecondStageMsg trigger\nend\n"
    "object CAIAbel3\nName Abel3\nPos -700 40 -200\nInvulnerable \"Door2 trigger\"\n"
    "EndDazed \"Trig1 trigger\"\nend\n"
    "object CAISwatGuy\nName Swat0\nPos -900 40 -1000\nend\n"
    "object CAISwatGrenadier\nName Gren0\nPos -800 40 -1000\nend\n"
    "object CAISwatGuyA\nName SwatA\nPos -700 40 -1000\nInitialMessage \"SCRIPT;TALENTSBAD 1\"\n"
    "end\n"
    "object CAISwatGuyB\nName SwatB\nPos -600 40 -1000\nInitialMessage \"SCRIPT;GUNBAD 1\"\nend\n"
    "object CAISwatGuyC\nName SwatC\nPos -500 40 -1000\nend\n"
    "object CAISwatGuyD\nName SwatD\nPos -400 40 -1000\nend\n"
    "object CAISwatGrenadierA\nName GrenA\nPos -300 40 -1000\nend\n"
    "object CAISwatGrenadierB\nName GrenB\nPos -200 40 -1000\nend\n"
    "object CAISwatGrenadierC\nName GrenC\nPos -100 40 -1000\nend\n"
    "object CAIRedNeck\nName Red0\nPos 0 40 -1000\nend\n"
    "object CAIRedNeckA\nName RedA\nPos 100 40 -1000\nend\n"
    "object CAIRedNeckB\nName RedB\nPos 200 40 -1000\nend\n"
    "object CAIVoodoo\nName Voodoo0\nPos 300 40 -1000\nend\n"
    "object CAIVoodooAssassin\nName Assassin\nPos 400 40 -1000\nend\n"
    "object CAIVoodooThug\nName Thug\nPos 500 40 -1000\nend\n"
    "object CAIGolgotham\nName Golgie\nPos -300 40 1000\nend\n"
    "object CAIAdrian\nName Adrian1\nPos -600 40 -200\nend\n"
    "object CAIHotChickA\nName ChickA\nPos -500 40 -200\nend\n"
    "object CAIHotChickB\nName ChickB\nPos -400 40 -200\nend\n"
    "object CAIHotChickC\nName ChickC\nPos -300 40 -200\nend\n"
    "object CAIOrvek\nName Orvek1\nPos -200 40 -200\nend\n";

// Object name -> class of the world above.
const std::pair<const char*, const char*> kSeedObjects[] = {
    {"Door1", "CDoor"},
    {"Door2", "CRotatingDoor"},
    {"Rot1", "CRotatingWorldModel"},
    {"TwoWay1", "CTwoWayWorldModel"},
    {"Float1", "CFloatingWorldModel"},
    {"Static1", "CStaticWorldModel"},
    {"Trig1", "CTrigger"},
    {"Vel1", "CVelocityTrigger"},
    {"Timer1", "CTriggerTimer"},
    {"Target1", "CTriggerTarget"},
    {"Button1", "CTriggerWorldModel"},
    {"Exit1", "CExitTrigger"},
    {"Crumble1", "CCrumbleObject"},
    {"Fx1", "CClientFX"},
    {"Light1", "CClientLightFX"},
    {"Beam1", "CBeamTechnology"},
    {"Snd1", "CSoundFX"},
    {"Snd2", "CRandomSoundFX"},
    {"Stop0", "CKey"},
    {"Framer1", "CKeyFramer"},
    {"Vol1", "CVolumeBrush"},
    {"Liquid1", "CLiquidVolumeBrush"},
    {"Acid1", "CDamageVolumeBrush"},
    {"Pit1", "CDeathWorldModel"},
    {"Wind1", "CWindBrush"},
    {"Dwm1", "CDestructibleWorldModel"},
    {"Spikes1", "CDamageModel"},
    {"Blade1", "CDeathModel"},
    {"Crate1", "CDestructibleModel"},
    {"Sign1", "CScaleSprite"},
    {"World1", "WorldProperties"},
    {"Panel0", "CSwitch"},
    {"Lock1", "CSwitchManager"},
    {"Lever0", "CToggleSwitch"},
    {"Levers1", "CToggleSwitchManager"},
    {"Rune1", "CTalentTrigger"},
    {"Rune2", "CTalentTriggerBrush"},
    {"Block1", "CPushableModel"},
    {"Cam1", "Camera"},
    {"CamKey1", "CameraKey"},
    {"KeyBox1", "CameraKeyBrush"},
    {"Mission1", "MissionText"},
    {"Scene1", "CinematicTrigger"},
    {"Grunt1", "CAIBase"},
    {"Info1", "CInfoWorldModel"},
    {"Keypad1", "CKeypad"},
    {"Tile00", "CFloorTile"},
    {"TileMgr", "CFloorTileMgr"},
    {"PsiT0", "CPsiTarget"},
    {"PsiMgr", "CPsiTargetManager"},
    {"Refl0", "CReflector"},
    {"ReflMgr", "CReflectorMgr"},
    {"ReflTrig", "CReflectorTrigger"},
    {"SecCam1", "CSecurityCamera"},
    {"Laser1", "CLaserTrigger"},
    {"LaserDev1", "CLaserDevice"},
    {"Note1", "CInfoSprite"},
    {"Spawner1", "CAISpawner"},
    {"Spawner2", "CAIWorldModelSpawner"},
    {"PlateS1", "CPressurePlate"},
    {"Shield1", "CShield"},
    {"Brain1", "CBrain"},
    {"Chest1", "CPsychicChest"},
    {"Monster1", "CAIMeatMonster"},
    {"Civ0", "CAICivilian"},
    {"CivA", "CAICivilianManA"},
    {"CivB", "CAICivilianManB"},
    {"CivC", "CAICivilianManC"},
    {"CivD", "CAICivilianManD"},
    {"CivWA", "CAICivilianWomanA"},
    {"CivWB", "CAICivilianWomanB"},
    {"CivWC", "CAICivilianWomanC"},
    {"CivBoy", "CAICivilianBoyA"},
    {"CivGirl", "CAICivilianGirlA"},
    {"Bull0", "CAIButcherBull"},
    {"BullA", "CAIButcherBullA"},
    {"BullB", "CAIButcherBullB"},
    {"BullC", "CAIButcherBullC"},
    {"Cow0", "CAICow"},
    {"CowA", "CAICowA"},
    {"Dog0", "CAIDog"},
    {"DogA", "CAIDogA"},
    {"Guard0", "CAIAnubisGuard"},
    {"GuardA", "CAIAnubisGuardA"},
    {"GuardP", "CAIAnubisGuardPrivate"},
    {"GuardS", "CAIAnubisGuardSergeant"},
    {"GuardC", "CAIAnubisGuardCaptain"},
    {"Tiger0", "CAITiger"},
    {"TigerA", "CAITigerA"},
    {"TigerB", "CAITigerB"},
    {"Demon0", "CAIWingDemon"},
    {"DemonA", "CAIWingDemonA"},
    {"DemonB", "CAIWingDemonB"},
    {"DemonC", "CAIWingDemonC"},
    {"Zombie0", "CAIZombie"},
    {"ZombieA", "CAIZombieA"},
    {"ZombieB", "CAIZombieB"},
    {"ZombieC", "CAIZombieC"},
    {"ZombieD", "CAIZombieD"},
    {"ZMaster0", "CAIZombieMaster"},
    {"ZMasterA", "CAIZombieMasterA"},
    {"Robot0", "CAIRobot"},
    {"RobotA", "CAIRobotA"},
    {"RobotB", "CAIRobotB"},
    {"RobotC", "CAIRobotC"},
    {"Devil0", "CAIDevil"},
    {"DevilA", "CAIDevilA"},
    {"DevilB", "CAIDevilB"},
    {"Efreeti0", "CAIEfreeti"},
    {"EfreetiA", "CAIEfreetiA"},
    {"EfreetiB", "CAIEfreetiB"},
    {"Mutant0", "CAIMutant"},
    {"MutantA", "CAIMutantA"},
    {"Psionic0", "CAIPsionic"},
    {"BoyA", "CAIPsionicBoyA"},
    {"BoyB", "CAIPsionicBoyB"},
    {"GirlA", "CAIPsionicGirlA"},
    {"GirlB", "CAIPsionicGirlB"},
    {"GirlC", "CAIPsionicGirlC"},
    {"Inmate0", "CAIPsiInmate"},
    {"InmateA", "CAIPsiInmateA"},
    {"InmateB", "CAIPsiInmateB"},
    {"Ted1", "CAITed"},
    {"Vampire0", "CAIVampire"},
    {"VampireA", "CAIVampireA"},
    {"Double1", "CAIPlayer"},
    {"Abel1", "CAIAbel"},
    {"Abel2", "CAIAbel2"},
    {"Abel3", "CAIAbel3"},
    {"Swat0", "CAISwatGuy"},
    {"Gren0", "CAISwatGrenadier"},
    {"SwatA", "CAISwatGuyA"},
    {"SwatB", "CAISwatGuyB"},
    {"SwatC", "CAISwatGuyC"},
    {"SwatD", "CAISwatGuyD"},
    {"GrenA", "CAISwatGrenadierA"},
    {"GrenB", "CAISwatGrenadierB"},
    {"GrenC", "CAISwatGrenadierC"},
    {"Red0", "CAIRedNeck"},
    {"RedA", "CAIRedNeckA"},
    {"RedB", "CAIRedNeckB"},
    {"Voodoo0", "CAIVoodoo"},
    {"Assassin", "CAIVoodooAssassin"},
    {"Thug", "CAIVoodooThug"},
    {"Golgie", "CAIGolgotham"},
    {"Adrian1", "CAIAdrian"},
    {"ChickA", "CAIHotChickA"},
    {"ChickB", "CAIHotChickB"},
    {"ChickC", "CAIHotChickC"},
    {"Orvek1", "CAIOrvek"},
};

// Objects of the classes that only code creates, spawned by name.
const std::pair<const char*, const char*> kRuntimeSeedObjects[] = {
    {"Meat1", "CMeat"},
    {"Arm1", "CMeatArm"},
    {"Reflect1", "CReflectObject"},
    {"PlateBox1", "CPressurePlateContainer"},
    {"Window1", "CDialogueWindow"},
    {"Swat1", "CAISwat"},
};

class SavedObjectSeeds : public ModuleWorld {
protected:
    // The object written alone (or with the one it needs, hWith).
    std::vector<uint8_t> SaveAlone(ObjHandle hObject, ObjHandle hWith = 0)
    {
        auto* pStream = new fuzz_world::MemoryStream({});
        const ObjListHandle hList = m_Engine.NewObjectList();
        m_Engine.AppendToObjectList(hList, hObject);
        if (hWith)
            m_Engine.AppendToObjectList(hList, hWith);
        EXPECT_EQ(m_Engine.WriteObjectsToStream(pStream, hList, nullptr, 1), 0u);
        m_Engine.FreeObjectList(hList);
        std::vector<uint8_t> bytes = pStream->Bytes();
        pStream->Release();
        return bytes;
    }
    std::string ClassOf(ObjHandle hObject)
    {
        return m_Engine.GetClassName(m_Engine.GetClassOf(hObject));
    }
    // Saves each named object alone (with the object named sWith, when
    // given), restores each stream into a world without objects and finds
    // the object again; with KESMIR_WRITE_SAVED_OBJECT_SEEDS set, writes the
    // streams as seeds.
    void CheckSavedAlone(const std::pair<const char*, const char*>* pBegin,
                         const std::pair<const char*, const char*>* pEnd,
                         const char* sWith = nullptr)
    {
        std::vector<std::vector<uint8_t>> saved;
        for (auto* p = pBegin; p != pEnd; ++p) {
            const auto& [sName, sClass] = *p;
            const ObjHandle h = FirstNamed(sName);
            ASSERT_NE(h, 0u) << sName;
            ASSERT_EQ(ClassOf(h), sClass);
            saved.push_back(SaveAlone(h, sWith ? FirstNamed(sWith) : 0));
            ASSERT_FALSE(saved.back().empty()) << sClass;
        }

        const char* sSeedDir = std::getenv("KESMIR_WRITE_SAVED_OBJECT_SEEDS");
        for (size_t i = 0; i < saved.size(); ++i) {
            const auto& [sName, sClass] = pBegin[i];
            ASSERT_EQ(m_Engine.LoadWorldText("fuzzsave", "", LOADLEVEL_NOOBJECTS), 0u);
            auto* pStream = new fuzz_world::MemoryStream(saved[i]);
            EXPECT_EQ(m_Engine.ReadObjectsFromStream(pStream, nullptr, 1), 0u) << sClass;
            pStream->Release();
            ASSERT_EQ(m_Engine.StartLevel(), 0u);
            m_Engine.RunFrames(2);
            const ObjHandle h = FirstNamed(sName);
            ASSERT_NE(h, 0u) << sClass;
            EXPECT_EQ(ClassOf(h), sClass);
            m_Engine.EndWorld();
            if (sSeedDir && *sSeedDir) {
                std::ofstream out(std::filesystem::path(sSeedDir) / (std::string("save_") + sClass),
                                  std::ios::binary);
                out.write(reinterpret_cast<const char*>(saved[i].data()),
                          static_cast<std::streamsize>(saved[i].size()));
            }
        }
    }
};

TEST_F(SavedObjectSeeds, EachClassSavedAloneReadsBackAsItself)
{
    StartWorldText("seeds", kSeedWorld);
    m_Engine.RunFrames(3);
    CheckSavedAlone(std::begin(kSeedObjects), std::end(kSeedObjects));
}

// Classes that only code creates: spawned by name into the world first.
TEST_F(SavedObjectSeeds, RuntimeClassesSavedAloneReadBackAsThemselves)
{
    StartWorldText("seeds", "bounds -1000 -100 -1000 1000 500 1000\n");
    for (const auto& [sName, sClass] : kRuntimeSeedObjects) {
        CObjectCreateRecord rec = VisibleRecord(sName);
        BaseClass* p = SpawnFrom(sClass, &rec);
        ASSERT_NE(p, nullptr) << sClass;
        // A reflect object without a talent would end at its first update.
        if (auto* pReflect = CReflectObject::FromHandle(p->m_hObject))
            pReflect->m_fLifespan = 100.0f;
        // A window open for a character's line, with its texts.
        if (std::string(sClass) == "CDialogueWindow")
            static_cast<CDialogueWindow*>(p)->OpenForAI(1001, FirstNamed("Meat1"), 1, "Stranger",
                                                        "Who are you?;Where am I?", 7);
    }
    m_Engine.RunFrames(3);
    CheckSavedAlone(std::begin(kRuntimeSeedObjects), std::end(kRuntimeSeedObjects));
}

// A djinn goes without its summoner: each is saved with the character that
// summoned it.
TEST_F(SavedObjectSeeds, DjinnsSavedWithTheirSummonerReadBackAsThemselves)
{
    StartWorldText("seeds", "bounds -1000 -100 -1000 1000 500 1000\n");
    CObjectCreateRecord rec = VisibleRecord("Summoner1", Vector{0.0f, 40.0f, 0.0f});
    BaseClass* pSummoner = SpawnFrom("CAIRedNeckA", &rec);
    ASSERT_NE(pSummoner, nullptr);
    const std::pair<const char*, const char*> djinns[] = {{"Djinn0", "CAIDjinn"},
                                                          {"Djinn1", "CAIDjinnA"}};
    for (const auto& [sName, sClass] : djinns) {
        CObjectCreateRecord djinn = VisibleRecord(sName, Vector{100.0f, 40.0f, 0.0f});
        BaseClass* p = SpawnFrom(sClass, &djinn);
        ASSERT_NE(p, nullptr) << sClass;
        const MessageHandle h =
            m_Engine.BeginObjectMessage(pSummoner->m_hObject, p->m_hObject, OBJMSG_SUMMONED);
        m_Engine.WriteObject(h, pSummoner->m_hObject);
        m_Engine.WriteObject(h, pSummoner->m_hObject);
        m_Engine.WriteByte(h, 0);
        m_Engine.FinishMessage(h);
    }
    m_Engine.RunFrames(3);
    CheckSavedAlone(std::begin(djinns), std::end(djinns), "Summoner1");
}

}  // namespace
}  // namespace engine_test
