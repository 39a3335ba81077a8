// Host classes only for now: the module's tables come with its bindings.
#include "Engine/script/VeskApiEngineClasses.h"
#include "Engine/script/VEScript.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Map"
const TQelNativeClass LevelSettings{"TVELevelSettings", &H::Object};
// The second argument of each row names the class it sits under: Level, its settings and the map
// renderer take the plain host object class, not the script component object class that several
// animation classes below use.
const TQelNativeClass Level{"TVELevel", &H::Object};
const TQelNativeClass MapRender{"TVEMapRender", &H::Object};
// "Vesk.System.Map.Animation"
const TQelNativeClass AnimationKeyFrame{"TVEAnimationKeyFrame", &TVEScript::ComponentObjectClass()};
const TQelNativeClass MapObjectAnimation{"TVEMapObjectAnimation", &TVEScript::ComponentObjectClass()};
// The three libraries all take the plain host object class, even where the items they hold
// (animations, storyboard steps, storyboards) take the script component object class.
const TQelNativeClass MapObjectAnimationLib{"TVEMapObjectAnimationLib", &H::Object};
const TQelNativeClass StoryboardStep{"TVEStoryboardStep", &TVEScript::ComponentObjectClass()};
const TQelNativeClass MapStoryboard{"TVEMapStoryboard", &TVEScript::ComponentObjectClass()};
const TQelNativeClass MapStoryboardLib{"TVEMapStoryboardLib", &H::Object};
// This is the root of the sequence entity classes: the dummy, base object and event entities name
// it directly, while the object and inline object entities name the base object entity, one level
// lower.
const TQelNativeClass MapAnimationSequenceEntity{"TVEMapAnimationSequenceEntity", &H::Object};
const TQelNativeClass MapDummyAnimationSequenceEntity{"TVEMapDummyAnimationSequenceEntity", &MapAnimationSequenceEntity};
const TQelNativeClass MapBaseObjectAnimationSequenceEntity{"TVEMapBaseObjectAnimationSequenceEntity", &MapAnimationSequenceEntity};
const TQelNativeClass MapObjectAnimationSequenceEntity{"TVEMapObjectAnimationSequenceEntity", &MapBaseObjectAnimationSequenceEntity};
const TQelNativeClass MapInlineObjectAnimationSequenceEntity{"TVEMapInlineObjectAnimationSequenceEntity", &MapBaseObjectAnimationSequenceEntity};
const TQelNativeClass MapEventAnimationSequenceEntity{"TVEMapEventAnimationSequenceEntity", &MapAnimationSequenceEntity};
const TQelNativeClass MapAnimationSequence{"TVEMapAnimationSequence", &H::Object};
const TQelNativeClass MapAnimationSequenceLib{"TVEMapAnimationSequenceLib", &H::Object};
}  // namespace VeskApiClasses
}  // namespace vesk
