#pragma once
// Value nodes: variable definitions, "Get Variable" and "Set Variable",
// constants, and the maths, comparison and conversion families.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/engine/scene/VEFlowTableNode.h"

namespace vesk {

class TVEFlowClassDefinition;

// A constant whose "dataType" is no integer.
class EVEFlowConvertError : public EVEFlowException {
 public:
  using EVEFlowException::EVEFlowException;
};

// The generator "Random" draws from: uniform in [0, 1); the run time's by
// default, replaced by tests.
std::function<double()>& FlowRandom();

// --- variables ---------------------------------------------------------------------------------

// The twelve definitions; what a kind stores follows its kind, not the
// "dataType" a file gives.
class TVEF_TypedVariable : public TVEF_AbstractVariable {
 public:
  explicit TVEF_TypedVariable(std::int32_t type) : VariableType(type) { DataType = type; }
  // Final, so that "Get Variable" reads a definition without a virtual call.
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) final;
  // An Integer variable's stored value.
  bool ComputeInt(std::int32_t output, std::int64_t& value, TVEFlowRunContext* context) final;
  bool PlanInt(std::int32_t output, TVEFlowIntPlanBuilder& plan) final;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void ReadValue(TVEFlowRunContext* context, const TVEProperty& stored, TVEProperty& destination) override;
  bool WriteValue(TVEFlowRunContext* context, const TVEProperty& value, TVEProperty& stored) override;
  TVEF_TypedVariable* AsTypedVariable() final { return this; }

  // The stored value in the context (Int 0 until written).
  TVEProperty& Stored(TVEFlowRunContext& context);
  bool WriteVariable(const TVEProperty& value, TVEFlowRunContext* context);
  // WriteVariable of an Int value.
  bool WriteInt(std::int64_t value, TVEFlowRunContext* context);
  // Fires "Changed" of every "Get Variable" linked directly to it.
  void NotifyVariableChanged(TVEFlowRunContext* context) {
    // A "Changed" without a link would be fired for nothing on every write;
    // whether there is one is known until a point list changes, so a write
    // that nothing listens to costs a compare.
    if (!context) return;
    const std::uint64_t version = gFlowPointListVersion.load(std::memory_order_relaxed);
    if (FNotifies.load(std::memory_order_relaxed) != version << 1) NotifyListeners(context, version);
  }

  const std::int32_t VariableType;
  // Its value's slot in a run context, given by the graph it was added to
  // (-1 outside a graph).
  std::int32_t VariableSlot = -1;

 private:
  [[gnu::noinline]] bool ResolveNotifies(std::uint64_t version) const;
  // Fires the listeners unless it is known at this version that there are none.
  [[gnu::noinline]] void NotifyListeners(TVEFlowRunContext* context, std::uint64_t version);
  // Whether any "Get Variable" linked to it has a linked "Changed", and the
  // point-list version that holds at (times two, plus the answer); atomic,
  // as instances of one graph may run on several threads.
  mutable std::atomic<std::uint64_t> FNotifies{0};
};

class TVEF_AbstractNameVariable : public TVEF_TypedVariable {
 public:
  using TVEF_TypedVariable::TVEF_TypedVariable;
};

#define VE_FLOW_VARIABLE_KIND(Class, Base, Type) \
  class Class : public Base {                    \
   public:                                       \
    VE_FLOW_NODE_KIND(Class)                     \
    Class() : Base(Type) {}                      \
  };

VE_FLOW_VARIABLE_KIND(TVEF_BoolVariable, TVEF_TypedVariable, fdtBoolean)
VE_FLOW_VARIABLE_KIND(TVEF_IntVariable, TVEF_TypedVariable, fdtInteger)
VE_FLOW_VARIABLE_KIND(TVEF_FloatVariable, TVEF_TypedVariable, fdtFloat)
VE_FLOW_VARIABLE_KIND(TVEF_StringVariable, TVEF_TypedVariable, fdtString)
VE_FLOW_VARIABLE_KIND(TVEF_Vec2Variable, TVEF_TypedVariable, fdtVec2)
VE_FLOW_VARIABLE_KIND(TVEF_Vec3Variable, TVEF_TypedVariable, fdtVec3)
VE_FLOW_VARIABLE_KIND(TVEF_Vec4Variable, TVEF_TypedVariable, fdtVec4)
VE_FLOW_VARIABLE_KIND(TVEF_ObjectVariable, TVEF_TypedVariable, fdtObject)
VE_FLOW_VARIABLE_KIND(TVEF_MaterialVariable, TVEF_AbstractNameVariable, fdtMaterial)
VE_FLOW_VARIABLE_KIND(TVEF_SoundVariable, TVEF_AbstractNameVariable, fdtSound)
VE_FLOW_VARIABLE_KIND(TVEF_ShaderVariable, TVEF_AbstractNameVariable, fdtShader)
VE_FLOW_VARIABLE_KIND(TVEF_ClassVariable, TVEF_TypedVariable, fdtClass)

// The definition that a "Variable" input leads to, and the context it lives
// in: directly, or a member of a class instance through an "Instance" node.
TVEF_TypedVariable* ResolveVariable(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext*& context);
// The data type behind a "Variable" input without running anything; -1 when unknown.
std::int32_t LinkedVariableType(const TVEFlowNode& node, std::int32_t input);
// "Get "/"Set " and the name behind a "Variable" input; empty when none.
std::string LinkedVariableCaption(const TVEFlowNode& node, std::int32_t input, const char* prefix);

class TVEF_AbstractGetVariable : public TVEF_VariableNode {};

class TVEF_AbstractSetVariable : public TVEF_VariableNode {
 public:
  // True when the stored value changed; target is the definition written.
  bool WriteTarget(TVEFlowRunContext*& context, const TVEProperty& value, TVEFlowNode*& target);
};

class TVEF_GetVariable : public TVEF_AbstractGetVariable {
 public:
  VE_FLOW_NODE_KIND(TVEF_GetVariable)
  TVEF_GetVariable() { DataType = fdtGenericOutput; }
  bool FiresOnVariableChange() const override { return true; }
  void DeclarePoints() override;
  bool UpdatePointTypes() override;
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  bool ComputeInt(std::int32_t output, std::int64_t& value, TVEFlowRunContext* context) override;
  bool PlanInt(std::int32_t output, TVEFlowIntPlanBuilder& plan) override;
  std::string GetCaption() const override { return LinkedVariableCaption(*this, 0, "Get "); }
  void Validate(TVEFlowValidation& result) const override;

 private:
  // The definition this node reads, when it is linked to one directly.
  TVEF_TypedVariable* LinkedDefinition() const;
};

class TVEF_SetVariable : public TVEF_AbstractSetVariable {
 public:
  VE_FLOW_NODE_KIND(TVEF_SetVariable)
  TVEF_SetVariable() { DataType = fdtGenericOutput; }
  void DeclarePoints() override;
  bool UpdatePointTypes() override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
  std::string GetCaption() const override { return LinkedVariableCaption(*this, 2, "Set "); }
  void Validate(TVEFlowValidation& result) const override;

 private:
  // Pulls "New Value" and writes it to the definition "Variable" names.
  void WriteNewValue(TVEFlowRunContext* context);
};

// --- constants ---------------------------------------------------------------------------------

// One output "Value". What the value is, how it is read, written, shown and
// put into a destination follows the kind's fixed type.
class TVEF_AbstractConstant : public TVEFlowNode {
 public:
  explicit TVEF_AbstractConstant(std::int32_t type) : DataType(type), ConstantType(type) {}
  void DeclarePoints() override;
  // "dataType" must be an integer: EVEFlowConvertError otherwise.
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void Assign(const TVEFlowNode& source) override;
  std::string GetCaption() const override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  // An Integer constant's value.
  bool ComputeInt(std::int32_t output, std::int64_t& value, TVEFlowRunContext* context) override;
  bool PlanInt(std::int32_t output, TVEFlowIntPlanBuilder& plan) override;
  virtual void WriteValue(TVEProperty& destination) const;

  std::int32_t DataType;
  const std::int32_t ConstantType;
  // The member the kind's type uses.
  bool BoolValue = false;
  std::int32_t IntValue = 0;
  float FloatValue = 0;
  std::string Text;  // String, Material, Sound, Shader
  TGLVectorf2 Vec2Value{};
  TGLVectorf3 Vec3Value{};
  TGLVectorf4 Vec4Value{};
  TGUID Guid{};  // Class Type, Object
};

class TVEF_AbstractResourceConstant : public TVEF_AbstractConstant {
 public:
  using TVEF_AbstractConstant::TVEF_AbstractConstant;
};

#define VE_FLOW_CONSTANT_KIND(Class, Base, Type) \
  class Class : public Base {                    \
   public:                                       \
    VE_FLOW_NODE_KIND(Class)                     \
    Class() : Base(Type) {}                      \
  };

VE_FLOW_CONSTANT_KIND(TVEF_BoolConstant, TVEF_AbstractConstant, fdtBoolean)
VE_FLOW_CONSTANT_KIND(TVEF_IntConstant, TVEF_AbstractConstant, fdtInteger)
VE_FLOW_CONSTANT_KIND(TVEF_FloatConstant, TVEF_AbstractConstant, fdtFloat)
VE_FLOW_CONSTANT_KIND(TVEF_StringConstant, TVEF_AbstractConstant, fdtString)
VE_FLOW_CONSTANT_KIND(TVEF_Vec2Constant, TVEF_AbstractConstant, fdtVec2)
VE_FLOW_CONSTANT_KIND(TVEF_Vec3Constant, TVEF_AbstractConstant, fdtVec3)
VE_FLOW_CONSTANT_KIND(TVEF_Vec4Constant, TVEF_AbstractConstant, fdtVec4)
VE_FLOW_CONSTANT_KIND(TVEF_MaterialConstant, TVEF_AbstractResourceConstant, fdtMaterial)
VE_FLOW_CONSTANT_KIND(TVEF_SoundConstant, TVEF_AbstractResourceConstant, fdtSound)
VE_FLOW_CONSTANT_KIND(TVEF_ShaderConstant, TVEF_AbstractResourceConstant, fdtShader)

class TVEF_ClassDefConstant : public TVEF_AbstractConstant {
 public:
  VE_FLOW_NODE_KIND(TVEF_ClassDefConstant)
  TVEF_ClassDefConstant() : TVEF_AbstractConstant(fdtClassType) {}
  TVEFlowClassDefinition* GetClassDefinition() const;
};

// The level object of that GUID on the current level.
class TVEF_ObjectConstant : public TVEF_AbstractConstant {
 public:
  VE_FLOW_NODE_KIND(TVEF_ObjectConstant)
  TVEF_ObjectConstant() : TVEF_AbstractConstant(fdtObject) {}
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
};

// --- maths, comparison, conversion -------------------------------------------------------------

class TVEF_AbstractGenericMath : public TVEFlowTableNode {
 public:
  using TVEFlowTableNode::TVEFlowTableNode;
};
class TVEF_AbstractMinMax : public TVEFlowTableNode {
 public:
  using TVEFlowTableNode::TVEFlowTableNode;
};
class TVEF_AbstractBoolOperation : public TVEFlowTableNode {
 public:
  using TVEFlowTableNode::TVEFlowTableNode;
};
class TVEF_AbstractGenericConvert : public TVEFlowTableNode {
 public:
  using TVEFlowTableNode::TVEFlowTableNode;
};

VE_FLOW_TABLE_KIND(TVEF_MathAdd, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathSub, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathMul, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathDiv, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathPower, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathSqare, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathSqareroot, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathRandom, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathLerp, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathMin, TVEF_AbstractMinMax)
VE_FLOW_TABLE_KIND(TVEF_MathMax, TVEF_AbstractMinMax)
VE_FLOW_TABLE_KIND(TVEF_MathClamp, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathSin, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathCos, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathAbs, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathSign, TVEF_AbstractGenericMath)
VE_FLOW_TABLE_KIND(TVEF_MathInRange, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathVecDot, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathVecCross, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathVecLength, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathVecNormalize, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathVecDistance, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_MathVecScaleUniform, TVEFlowTableNode)

VE_FLOW_TABLE_KIND(TVEF_Compare, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_Equal, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_Assigned, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_ConditionValue, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_Not, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_And, TVEF_AbstractBoolOperation)
VE_FLOW_TABLE_KIND(TVEF_Or, TVEF_AbstractBoolOperation)

VE_FLOW_TABLE_KIND(TVEF_ConvertToBool, TVEF_AbstractGenericConvert)
VE_FLOW_TABLE_KIND(TVEF_ConvertToInt, TVEF_AbstractGenericConvert)
VE_FLOW_TABLE_KIND(TVEF_ConvertToFloat, TVEF_AbstractGenericConvert)
VE_FLOW_TABLE_KIND(TVEF_ConvertToVec2, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_ConvertToVec3, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_ConvertToVec4, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_SplitVec2, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_SplitVec3, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_SplitVec4, TVEFlowTableNode)

// Variables, constants, maths and comparison, in that order.
void RegisterFlowValueNodes();
// Conversion: after the flow control nodes.
void RegisterFlowConvertNodes();

}  // namespace vesk
