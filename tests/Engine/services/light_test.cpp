// Lights, their library and their membership of indirect light layers: the
// XML form, the fixed-function and shader bindings, the glow's visibility
// test and fade, and the layer lists kept in step with the lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/view/VECamera.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/services/VEVolumetricData.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

// ---- library

TEST(LightLib, AddDeleteMoveAndNameSearch) {
  // Items keep the order they were added in and names may repeat, so until the move below the
  // indexes 0 to 3 hold "a", "b", "a" and then "c".
  TVELightLib lib;
  // A null light is refused with -1 and adds nothing, which is why three adds give the count of 3
  // checked later.
  EXPECT_EQ(lib.Add(nullptr), -1);
  EXPECT_EQ(lib.Add(std::make_unique<TVELight>("a")), 0);
  EXPECT_EQ(lib.Add(std::make_unique<TVELight>("b")), 1);
  EXPECT_EQ(lib.Add(std::make_unique<TVELight>("a")), 2);
  // Name search runs to the last match and is case sensitive, so with "a" at 0 and 2 it answers 2,
  // and "A" finds nothing.
  EXPECT_EQ(lib.IndexOf("a"), 2);  // the last match
  EXPECT_EQ(lib.IndexOf("A"), -1);
  EXPECT_EQ(lib.GetItemN("zzz"), nullptr);
  EXPECT_EQ(lib.IndexOf(lib.GetItemI(1)), 1);

  auto extra = std::make_unique<TVELight>("extra");
  // Adding under a name already present returns -1 and leaves the caller's pointer owning the
  // light, so extra is still usable below.
  EXPECT_EQ(lib.Add("b", extra), -1);  // present: nothing changes
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->Name(), "extra");
  EXPECT_EQ(lib.GetCount(), 3);
  // Under a free name the light is taken over, which empties the caller's pointer, and it is
  // renamed to the given name.
  EXPECT_EQ(lib.Add("c", extra), 3);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(lib.GetItemI(3)->Name(), "c");

  // With four items the valid indexes are 0 to 3, so -1 or 4 on either side is refused and the
  // order stays as it was.
  for (auto [from, to] : {std::pair{-1, 0}, {0, 4}, {4, 0}, {0, -1}}) EXPECT_FALSE(lib.Move(from, to));
  // Moving the last item to the front shifts the others down one, giving c, a, b, a.
  EXPECT_TRUE(lib.Move(3, 0));
  EXPECT_EQ(lib.GetItemI(0)->Name(), "c");
  EXPECT_EQ(lib.GetItemI(1)->Name(), "a");
  EXPECT_FALSE(lib.Delete(4));
  EXPECT_FALSE(lib.Delete(-1));
  EXPECT_FALSE(lib.Delete("none"));
  // Deleting by name uses the same last match, index 3 after the move, so the "a" that remains is
  // the one at index 1.
  EXPECT_TRUE(lib.Delete("a"));  // the last "a"
  EXPECT_EQ(lib.GetCount(), 3);
  EXPECT_EQ(lib.IndexOf("a"), 1);
  // Reading past the end gives nullptr rather than failing.
  EXPECT_EQ(lib.GetItemI(3), nullptr);
  lib.Clear();
  EXPECT_EQ(lib.GetCount(), 0);
}

TEST(Light, DefaultsAndPlainBehaviour) {
  // The defaults checked here are the constructor's; XML loading falls back to different ones, as
  // the LightXML cases show.
  TVELight light;
  EXPECT_TRUE(light.Enabled());
  EXPECT_FLOAT_EQ(light.LightProp().LinearAttenuation, 5);
  EXPECT_FLOAT_EQ(light.LightProp().SpotCutoff, 45);
  EXPECT_FLOAT_EQ(light.Glow().IntensitySpeed, 5);
  EXPECT_EQ(light.GetXMLTypeName(), "Light");
  TVERenderInfo info;
  // With a null second argument the visibility update leaves the light visible.
  light.UpdateVisibility(info, nullptr);
  EXPECT_TRUE(light.IsVisible);
  EXPECT_TRUE(light.GetRenderPassVisible(3));
  EXPECT_EQ(light.GetLightShaftShader(), nullptr);
  EXPECT_EQ(light.GetFrustum(0), nullptr);
  // Called on a plain light outside the GL fixture, the depth map pass still reports itself done.
  light.RenderDepthMap(info);
  EXPECT_TRUE(light.DepthMapDone());
  // The flag is cleared by hand so the next check shows that SetEnabled raises it even when the
  // enabled state does not change.
  light.MatrixDirty = false;
  light.SetEnabled(true);
  EXPECT_TRUE(light.MatrixDirty);

  TVELight other;
  other.LightProp().Diffuse = {0.5f, 0, 0, 1};
  other.LightProp().NormalFactor = 3;
  other.LightProp().IndirectProbes = 4;
  // Assign copies colours and factors but keeps the receiver's indirect settings, so the probe
  // count stays at its own default of 16 rather than taking the source's 4.
  light.LightProp().Assign(other.LightProp());
  EXPECT_FLOAT_EQ(light.LightProp().Diffuse.x, 0.5f);
  EXPECT_FLOAT_EQ(light.LightProp().NormalFactor, 3);
  EXPECT_EQ(light.LightProp().IndirectProbes, 16);  // indirect settings stay

  // Rotated by 90 degrees about Y, the axis points along -X.
  light.Rotation = {0, 90, 0};
  light.CalcLightVectors();
  EXPECT_NEAR(light.LightProp().Direction.x, -1, 1e-5);
  EXPECT_NEAR(light.LightProp().Direction.z, 0, 1e-5);
  light.Position = {1, 2, 3};
  // The view matrix puts the light at the eye: its own position mapped through the matrix must
  // land on the origin, checked on x and z, and building the matrices leaves MatrixDirty false
  // although SetEnabled raised it above.
  light.CalcViewMatrix();
  const TGLVectorf3 eye = TMatrix4::Mul(light.ViewMatrix, light.Position);
  EXPECT_NEAR(eye.x, 0, 1e-5);
  EXPECT_NEAR(eye.z, 0, 1e-5);
  EXPECT_FALSE(light.MatrixDirty);
}

TEST(Light, ShaderUsageIsCounted) {
  TVEShader a, b;
  TVELight light;
  // SetShader returns what it stores, and storing the same shader again must not count a second
  // use.
  EXPECT_EQ(light.SetShader(&a), &a);
  light.SetShader(&a);
  EXPECT_EQ(a.UsageCount(), 1);
  // Switching shaders releases the old one before counting the new, so each shader's count matches
  // the uses this light holds.
  light.SetShader(&b);
  EXPECT_EQ(a.UsageCount(), 0);
  EXPECT_EQ(b.UsageCount(), 1);
  // A null shader releases the current one and is itself returned as stored.
  EXPECT_EQ(light.SetShader(nullptr), nullptr);
  EXPECT_EQ(b.UsageCount(), 0);
}

// ---- membership

// Every light's layer lists it, and a light no layer lists has none.
void ExpectAgree(const TVEIndirectLightLayerLib& lib, std::initializer_list<const TVELight*> lights) {
  // Checks the link from both ends: a light that names a layer must be in that layer's list, and a
  // light that names none must be found in no layer of the library, which GetLayerIndex reports as
  // -1.
  for (const TVELight* light : lights) {
    TVEIndirectLightLayer* layer = light->LightProp().IndirectLayer();
    if (layer)
      EXPECT_TRUE(layer->HasLight(light)) << light->Name();
    else
      EXPECT_EQ(lib.GetLayerIndex(light), -1) << light->Name();
  }
}

TEST(LightMembership, LayersAndLightsAgree) {
  TVEIndirectLightLayerLib lib;
  TVEIndirectLightLayer* first = lib.Add("first");
  TVEIndirectLightLayer* second = lib.Add("second");
  // Layers made by the library point back to it as Parent.
  EXPECT_EQ(first->Parent, &lib);
  EXPECT_EQ(lib.GetItemN("second"), second);
  EXPECT_EQ(lib.GetItemN("third"), nullptr);
  TVELight a("a"), b("b");

  EXPECT_EQ(lib.GetLayerIndex(&a), -1);
  EXPECT_EQ(lib.GetLayer(&a), nullptr);
  // Removing a light that no layer holds must do nothing and must not fail.
  lib.RemoveLight(&a);  // in no layer: nothing
  // Registering twice keeps one entry, and registering also sets the light's own layer pointer, so
  // both ends of the link agree.
  first->RegisterLight(&a);
  first->RegisterLight(&a);
  EXPECT_EQ(first->Lights().size(), 1u);
  EXPECT_EQ(a.LightProp().IndirectLayer(), first);
  ExpectAgree(lib, {&a, &b});

  // A layer's RegisterLight does not take the light out of the first layer; the library's lookups
  // then answer with the last holder, index 1.
  second->RegisterLight(&a);  // held by two layers: the later one answers
  EXPECT_EQ(lib.GetLayerIndex(&a), 1);
  EXPECT_EQ(lib.GetLayer(&a), second);
  ExpectAgree(lib, {&a});
  // Removing the light from the later layer points it back at the first layer, which still holds
  // it, so the light never names a layer that lacks it.
  second->RemoveLight(&a);
  EXPECT_EQ(a.LightProp().IndirectLayer(), first);
  ExpectAgree(lib, {&a});

  // Registering through the library looks the layer up by name.
  lib.RegisterLight(&b, "second");
  EXPECT_EQ(b.LightProp().IndirectLayer(), second);
  // An unknown name still takes the light out of its current layer and clears its pointer, so it
  // ends in no layer at all.
  lib.RegisterLight(&b, "third");  // unknown: in no layer
  EXPECT_EQ(lib.GetLayerIndex(&b), -1);
  EXPECT_EQ(b.LightProp().IndirectLayer(), nullptr);
  ExpectAgree(lib, {&a, &b});

  // Setting the layer takes the light out of every layer first.
  second->RegisterLight(&a);
  a.LightProp().SetIndirectLayer(second);
  EXPECT_FALSE(first->HasLight(&a));
  EXPECT_TRUE(second->HasLight(&a));
  // A null layer takes the light out of every layer.
  a.LightProp().SetIndirectLayer(nullptr);
  EXPECT_EQ(lib.GetLayerIndex(&a), -1);
  ExpectAgree(lib, {&a, &b});

  // Switching a light marks its layer changed.
  b.LightProp().SetIndirectLayer(first);
  // Cleared by hand so the check shows that SetEnabled(false) on a member light raises its layer's
  // flag.
  first->Changed = false;
  b.SetEnabled(false);
  EXPECT_TRUE(first->Changed);
  // Clearing a layer also clears the layer pointer of each light it held.
  first->Clear();
  EXPECT_TRUE(first->Lights().empty());
  EXPECT_EQ(b.LightProp().IndirectLayer(), nullptr);
}

TEST(LightMembership, DestroyedLightsAndLayersLeaveNoTrace) {
  TVEIndirectLightLayerLib lib;
  TVEIndirectLightLayer* first = lib.Add("first");
  TVEIndirectLightLayer* second = lib.Add("second");
  {
    // The scope ends with this light registered in two layers; its destructor has to take it out
    // of both lists, or they would keep a pointer to a destroyed light.
    TVELight gone("gone");
    first->RegisterLight(&gone);
    second->RegisterLight(&gone);
  }
  EXPECT_TRUE(first->Lights().empty());  // (AddressSanitizer: no freed light read)
  EXPECT_TRUE(second->Lights().empty());

  auto light = std::make_unique<TVELight>("stays");
  light->LightProp().SetIndirectLayer(second);
  // Removing a layer detaches its lights, so a light that outlives the layer points at nothing.
  ASSERT_TRUE(lib.RemoveLayer(second));
  EXPECT_EQ(light->LightProp().IndirectLayer(), nullptr);
  first->RegisterLight(light.get());
  // Clearing the library detaches the light from first, so its later destruction touches no freed
  // layer.
  lib.Clear();  // the library goes before the light
  EXPECT_EQ(light->LightProp().IndirectLayer(), nullptr);
  // A second library shows the detaching follows whichever layer the light is in when destroyed,
  // here layer 0 of other.
  TVEIndirectLightLayerLib other;
  light->LightProp().SetIndirectLayer(other.Add("x"));
  EXPECT_EQ(other.GetLayerIndex(light.get()), 0);
  light.reset();
  EXPECT_TRUE(other.GetItemI(0)->Lights().empty());
}

// ---- XML

struct XMLLibraries {
  // One shader "spot", one material "flare" and one layer "cellar" give the loader names to
  // resolve; tests pass them on through the pointers that Get bundles.
  XMLLibraries() : materials(nullptr, nullptr) {
    auto shader = std::make_unique<TVEShader>();
    shader->SetName("spot");
    shaders.Add(std::move(shader));
    materials.Add("flare");
    layer = layers.Add("cellar");
  }
  TVELightLibraries Get() { return {&shaders, &materials, &layers}; }
  TVEXMLShaderLib shaders;
  TVEXMLMaterialLib materials;
  TVEIndirectLightLayerLib layers;
  // Kept so tests can compare a loaded light's layer with the one made here.
  TVEIndirectLightLayer* layer;
};

TEST(LightXML, RoundTripKeepsWrittenSettings) {
  XMLLibraries libs;
  TVELight light("lamp");
  light.Position = {1, 2, 3};
  light.NeedLightPass = true;
  // The flag is set but not written, so the loaded light below keeps the default false.
  light.SetOnlyOneLightPass(true);
  light.ColorIntensity = 2.5f;
  light.SetShader(libs.shaders.Items("spot"));
  light.DepthUsePoly = true;
  light.DepthPolyOff = {3, 1.5f};
  TVELightProperties& p = light.LightProp();
  p.Diffuse = {0.5f, 0.25f, 1, 1};
  p.Ambient = {0.1f, 0.2f, 0.3f, 1};
  p.Direction = {0, -1, 0};
  p.SpotCutoff = 30;
  p.LinearAttenuation = 12;
  p.NormalFactor = 0.75f;
  p.IndirectProbes = 32;
  p.IndirectColorScale = 0.5f;
  p.IndirectProbeScale = {2, 3};
  p.SetIndirectLayer(libs.layer);
  // A 2 by 1 by 1 grid whose cell (1, 0, 0) holds {1, 2, 3, 4}; after the round trip its third
  // component must read 3.
  p.IndirectLightData = std::make_unique<TVEVolumetricLightData>();
  p.IndirectLightData->Initialize(2, 1, 1);
  p.IndirectLightData->Color().SetData(1, 0, 0, {1, 2, 3, 4});
  light.Glow().Enabled = true;
  light.Glow().Material = libs.materials.GetItemN("flare");
  light.Glow().DistScale = 4;
  light.Glow().IntensitySpeed = 2;
  light.Glow().SizeScale = {2, 3, 4};
  light.MinLightDist = 0.5f;

  pugi::xml_document doc;
  // SaveToXML fills the element it is given, and writes the type name "Light" into Type.
  light.SaveToXML(doc.append_child("Light"));
  const TVEXMLElement e = doc.child("Light");
  EXPECT_STREQ(e.attribute("Type").value(), "Light");
  EXPECT_FALSE(e.attribute("OnlyOneLightPass"));
  EXPECT_FALSE(e.attribute("OrthoShadow"));
  // Intensity is written with eight decimals and the minimum distance with three, so 2.5 becomes
  // "2.50000000" and 0.5 becomes "0.500".
  EXPECT_STREQ(e.attribute("Intensity").value(), "2.50000000");
  EXPECT_STREQ(e.attribute("MinLightDistance").value(), "0.500");
  // The glow speed is looked for under the exact attribute name the writer uses; the reader must
  // use the same spelling for IntensitySpeed 2 to come back.
  EXPECT_TRUE(e.child("Glow").attribute("InstensitySpeed"));

  TVELight back;
  // Shader, material and layer names are resolved through the libraries, and loading into the
  // layer also registers the new light there, as the HasLight check shows.
  back.LoadFromXML(e, libs.Get());
  EXPECT_EQ(back.Name(), "lamp");
  EXPECT_FLOAT_EQ(back.Position.z, 3);
  EXPECT_TRUE(back.NeedLightPass);
  EXPECT_FALSE(back.OnlyOneLightPass());
  EXPECT_FLOAT_EQ(back.ColorIntensity, 2.5f);
  EXPECT_EQ(back.Shader(), libs.shaders.Items("spot"));
  EXPECT_TRUE(back.DepthUsePoly);
  EXPECT_FLOAT_EQ(back.DepthPolyOff.y, 1.5f);
  EXPECT_FLOAT_EQ(back.MinLightDist, 0.5f);
  const TVELightProperties& q = back.LightProp();
  EXPECT_FLOAT_EQ(q.Diffuse.y, 0.25f);
  EXPECT_FLOAT_EQ(q.Ambient.z, 0.3f);
  EXPECT_FLOAT_EQ(q.Direction.y, -1);
  EXPECT_FLOAT_EQ(q.SpotCutoff, 30);
  EXPECT_FLOAT_EQ(q.LinearAttenuation, 12);
  EXPECT_FLOAT_EQ(q.NormalFactor, 0.75f);
  EXPECT_EQ(q.IndirectProbes, 32);
  EXPECT_FLOAT_EQ(q.IndirectColorScale, 0.5f);
  EXPECT_FLOAT_EQ(q.IndirectProbeScale.y, 3);
  EXPECT_EQ(q.IndirectLayer(), libs.layer);
  EXPECT_TRUE(libs.layer->HasLight(&back));
  ASSERT_NE(q.IndirectLightData, nullptr);
  EXPECT_FLOAT_EQ(q.IndirectLightData->Color().GetData(1, 0, 0).z, 3);
  EXPECT_TRUE(back.Glow().Enabled);
  EXPECT_EQ(back.Glow().Material, libs.materials.GetItemN("flare"));
  EXPECT_FLOAT_EQ(back.Glow().DistScale, 4);
  EXPECT_FLOAT_EQ(back.Glow().IntensitySpeed, 2);
  EXPECT_FLOAT_EQ(back.Glow().SizeScale.z, 4);
  // OrthoShadow is neither set nor written, so it loads false.
  EXPECT_FALSE(back.OrthoShadow);
}

TEST(LightXML, DefaultsAndNamesNotHeld) {
  XMLLibraries libs;
  struct Case {
    const char* name;
    const char* xml;
    std::function<void(const TVELight&)> check;
  };
  // Each case loads a fresh light from a small document and checks only what that document
  // touches.
  const Case cases[] = {
      {"attenuation without attributes",
       "<Light><LightSettings><Attenuation/></LightSettings></Light>",
       [](const TVELight& l) {
         // An Attenuation element present but empty gives constant 1, linear 1 and quadratic 0.01,
         // not the constructor's linear 5.
         EXPECT_FLOAT_EQ(l.LightProp().ConstAttenuation, 1);
         EXPECT_FLOAT_EQ(l.LightProp().LinearAttenuation, 1);
         EXPECT_FLOAT_EQ(l.LightProp().QuadAttenuation, 0.01f);
       }},
      {"no indirect child",
       "<Light><LightSettings><Attenuation Linear=\"7\"/></LightSettings></Light>",
       [](const TVELight& l) {
         // With no IndirectLight child the indirect attenuation follows the linear one, here 7,
         // and the probe count stays at 16.
         EXPECT_FLOAT_EQ(l.LightProp().IndirectAttenuation, 7);
         EXPECT_EQ(l.LightProp().IndirectProbes, 16);
       }},
      {"glow enabled without a material",
       "<Light><Glow Enabled=\"true\"/></Light>",
       [](const TVELight& l) { EXPECT_FALSE(l.Glow().Enabled); }},
      {"glow with a material, not enabled",
       "<Light><Glow Material=\"flare\"/></Light>",
       [](const TVELight& l) {
         // The material resolves, yet glow stays off without Enabled; with the case before, this
         // shows glow needs both the flag and a resolved material.
         EXPECT_FALSE(l.Glow().Enabled);
         EXPECT_NE(l.Glow().Material, nullptr);
       }},
      {"unknown names",
       "<Light Shader=\"none\"><LightSettings><IndirectLight IndirectVolume=\"none\"/></LightSettings>"
       "<Glow Enabled=\"true\" Material=\"none\"/></Light>",
       [](const TVELight& l) {
         // Names missing from the libraries resolve to null, and glow asked for with an unknown
         // material stays off.
         EXPECT_EQ(l.Shader(), nullptr);
         EXPECT_EQ(l.LightProp().IndirectLayer(), nullptr);
         EXPECT_EQ(l.Glow().Material, nullptr);
         EXPECT_FALSE(l.Glow().Enabled);
       }},
      {"unparsable numbers take defaults",
       "<Light Intensity=\"x\" MinLightDistance=\"\"><LightSettings NormalFactor=\"?\"><Spot Cutoff=\"wide\"/>"
       "</LightSettings></Light>",
       [](const TVELight& l) {
         // Each unreadable value falls back to a default: intensity 1, minimum distance 0, normal
         // factor 1 and spot cutoff 45.
         EXPECT_FLOAT_EQ(l.ColorIntensity, 1);
         EXPECT_FLOAT_EQ(l.MinLightDist, 0);
         EXPECT_FLOAT_EQ(l.LightProp().NormalFactor, 1);
         EXPECT_FLOAT_EQ(l.LightProp().SpotCutoff, 45);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document doc;
    // An ASSERT inside the loop ends the whole test if one case's document fails to parse.
    ASSERT_TRUE(doc.load_string(c.xml));
    TVELight light;
    // The fixture's libraries let the "flare" cases resolve their material.
    light.LoadFromXML(doc.child("Light"), libs.Get());
    c.check(light);
  }
}

TEST(LightXML, NumbersReadUnderADecimalComma) {
  // The separator is process-wide, so the old one is saved and put back right after loading to
  // keep other tests on it.
  const std::string saved = TVEConverter::DecimalSeparator();
  TVEConverter::SetDecimalSeparator(",");
  pugi::xml_document doc;
  // "2,5" and "12,25" must read under the comma separator, and the glow's "0.5" must still read as
  // 0.5.
  ASSERT_TRUE(doc.load_string("<Light Intensity=\"2,5\"><LightSettings><Spot Cutoff=\"12,25\"/></LightSettings>"
                              "<Glow DistScale=\"0.5\"/></Light>"));
  TVELight light;
  // Empty libraries suffice, since nothing here names a shader, material or layer.
  light.LoadFromXML(doc.child("Light"), {});
  TVEConverter::SetDecimalSeparator(saved);
  EXPECT_FLOAT_EQ(light.ColorIntensity, 2.5f);
  EXPECT_FLOAT_EQ(light.LightProp().SpotCutoff, 12.25f);
  EXPECT_FLOAT_EQ(light.Glow().DistScale, 0.5f);
}

TEST(LightXML, BadLightDataKeepsTheDataThereIs) {
  // A grid of one cell, then its normal grid of two: refused.
  TMemoryStream stream;
  // A valid one-cell grid is saved and turned into hex text, the form the LightData element holds.
  TVEVolumetricLightData good;
  good.Initialize(1, 1, 1);
  good.SaveToStream(stream);
  stream.SetPosition(0);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.ReadBuffer(bytes.data(), stream.GetSize());
  std::string hex;
  // Two uppercase digits per byte, high nibble first, so a byte 0xA5 becomes "A5" and the text is
  // twice the byte count long.
  for (unsigned char b : bytes) {
    static const char d[] = "0123456789ABCDEF";
    hex += d[b >> 4];
    hex += d[b & 15];
  }
  std::string shortGrid = hex;
  shortGrid.replace(2 + 2 + 8, 2, "02");  // the normal grid claims 2 cells... too few bytes follow
  // Four kinds of bad LightData: a digit outside hex, an odd digit count from dropping the first
  // character, only the first 20 bytes as 40 digits, and a copy that keeps the first byte,
  // replaces the next five and keeps the rest, so its length equals the valid text's.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {{"not hexadecimal", "ZZ"}, {"odd length", hex.substr(1)}, {"truncated grid", hex.substr(0, 40)},
               {"refused grid", hex.substr(0, 2) + "01" + "FFFFFFFF" + hex.substr(12)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVELight light("lamp");
    auto& data = light.LightProp().IndirectLightData;
    // Each light starts with three cells of data, so the check can show a failed load leaves that
    // data in place rather than emptying or replacing it.
    data = std::make_unique<TVEVolumetricLightData>();
    data->Initialize(3, 1, 1);
    pugi::xml_document doc;
    TVEXMLElement root = doc.append_child("Light");
    root.append_child("LightSettings").append_child("IndirectLight").append_child("LightData").text().set(
        c.data.c_str());
    // A Probes attribute beside the bad data shows that the rest of IndirectLight still loads.
    root.child("LightSettings").child("IndirectLight").append_attribute("Probes").set_value("8");
    // Draining the captured log first leaves only this load's lines to scan.
    testing::CapturedLog::Get().Take();
    light.LoadFromXML(root, {});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Length(), 3);
    EXPECT_EQ(light.LightProp().IndirectProbes, 8);  // the rest loads
    bool logged = false;
    // A line that begins with "2|" and names the light in quotes must appear for each bad case.
    for (const auto& line : testing::CapturedLog::Get().Take())
      logged |= line.rfind("2|", 0) == 0 && line.find("\"lamp\"") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  pugi::xml_document doc;
  TVEXMLElement root = doc.append_child("Light");
  // The valid text does replace the data, so the three cells give way to one.
  root.append_child("LightSettings").append_child("IndirectLight").append_child("LightData").text().set(hex.c_str());
  TVELight light;
  light.LoadFromXML(root, {});
  ASSERT_NE(light.LightProp().IndirectLightData, nullptr);
  EXPECT_EQ(light.LightProp().IndirectLightData->Length(), 1);
}

// ---- OpenGL

class LightGLTest : public test::GLTest {
 protected:
  // The camera source is a static hook and the lambda captures this fixture's camera, so TearDown
  // resets it to empty before the camera goes away.
  void SetUp() override {
    test::GLTest::SetUp();
    TVELight::SetCameraSource([this](const TVERenderInfo&) { return &camera; });
    // The viewport is the fixture's kSize square, which the glow tests map pixel positions
    // against.
    info.ViewPortX = info.ViewPortY = kSize;
  }
  void TearDown() override {
    TVELight::SetCameraSource({});
    test::GLTest::TearDown();
  }
  TVECamera camera;
  TVERenderInfo info;
};

TEST_F(LightGLTest, BindLightSetsTheFixedFunctionLightAndNormalFactor) {
  TVELight light;
  light.Position = {1, 2, 3};
  light.LightProp().SpotCutoff = 120;
  light.LightProp().LinearAttenuation = 3;
  light.LightProp().NormalFactor = 0.25f;
  light.LightProp().Diffuse = {0.5f, 0.25f, 1, 1};
  camera.WorldScale = 2;
  TVEShader shader;
  // The fragment shader reads normalFactor2, so the uniform stays active and has a location to
  // query; GLSL compilers may drop an unused uniform.
  ASSERT_TRUE(shader.SetSources("void main() { gl_Position = ftransform(); }\n",
                                "uniform float normalFactor2;\n"
                                "void main() { gl_FragColor = vec4(normalFactor2); }\n"));
  ASSERT_TRUE(shader.CompileShader(nullptr)) << shader.GetInfoLog();
  shader.Bind();
  info.ActiveShader = &shader;
  // ActiveLights picks the slot: with 2 the light binds to GL_LIGHT2 and to the uniform whose name
  // ends in 2.
  info.ActiveLights = 2;
  light.BindLight(info);
  GLfloat v[4] = {};
  glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, v);
  // A cutoff of 120 reaches GL as 90.
  EXPECT_FLOAT_EQ(v[0], 90);
  glGetLightfv(GL_LIGHT2, GL_LINEAR_ATTENUATION, v);
  // Linear attenuation is scaled by the camera's world scale: 3 * 2 = 6.
  EXPECT_FLOAT_EQ(v[0], 6);
  glGetLightfv(GL_LIGHT2, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[1], 0.25f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  GLfloat factor = 0;
  glGetUniformfv(shader.Program(), glGetUniformLocation(shader.Program(), "normalFactor2"), &factor);
  EXPECT_FLOAT_EQ(factor, 0.25f);
  // Unbinding reads its slot as one below ActiveLights, so 3 reaches GL_LIGHT2.
  info.ActiveLights = 3;  // as a shadow-mapped light leaves it
  light.UnbindLight(info);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));

  // Past OpenGL's fixed-function lights: uniforms only, no error.
  GLint max = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &max);
  // At GL_MAX_LIGHTS the slot lies past the last fixed-function light; binding there and unbinding
  // at one more must raise no GL error.
  info.ActiveLights = max;
  light.BindLight(info);
  info.ActiveLights = max + 1;
  light.UnbindLight(info);
  shader.Unbind();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LightGLTest, GlowNeedsAFreeLineOfSightAndFades) {
  // Identity projection and modelview make world coordinates clip coordinates, so x = 2 lies
  // outside the -1 to 1 view.
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  struct Case {
    const char* name;
    TGLVectorf3 position;
    double clearDepth;
    bool active;
  };
  const Case cases[] = {
      {"in view", {0, 0, 0}, 1.0, true},
      {"outside the viewport", {2, 0, 0}, 1.0, false},
      {"behind drawn geometry", {0, 0, 0}, 0.25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A light at z = 0 has window depth 0.5 under the default depth range; a buffer cleared to 1
    // lets it through, one cleared to 0.25 hides it as drawn geometry in front would.
    glClearDepth(c.clearDepth);
    glClear(GL_DEPTH_BUFFER_BIT);
    TVELight light;
    light.IsVisible = true;
    light.Position = c.position;
    light.UpdateGlowVisibility(info);
    EXPECT_EQ(light.GlowActive(), c.active);
  }
  // The depth buffer is reset to 1 so the fade checks below see the light.
  glClearDepth(1);
  glClear(GL_DEPTH_BUFFER_BIT);

  TVELight light;
  light.IsVisible = true;
  // With the default IntensitySpeed of 5, 0.1 s adds 0.5 to the intensity, and the second step
  // stops at 1.
  light.UpdateGlow(info, 0.1);
  EXPECT_FLOAT_EQ(light.Glow().Intensity, 0.5f);
  light.UpdateGlow(info, 0.1);
  EXPECT_FLOAT_EQ(light.Glow().Intensity, 1);  // full after 0.2 s
  // Hidden, it fades down by the same step: still active at 0.5, inactive once it reaches 0.
  light.IsVisible = false;
  light.UpdateGlow(info, 0.1);
  EXPECT_TRUE(light.GlowActive());  // still fading out
  light.UpdateGlow(info, 0.1);
  EXPECT_FLOAT_EQ(light.Glow().Intensity, 0);
  EXPECT_FALSE(light.GlowActive());
}

TEST_F(LightGLTest, GlowSpriteCarriesTheDiffuseColourAtTheLight) {
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  TVEMaterial white;
  TVELight light;
  light.IsVisible = true;
  // At x = 0.5 in clip space the light lands at column (0.5 + 1) / 2 * 16 = 12, and at y = 0 on
  // row 8.
  light.Position = {0.5f, 0, 0};  // pixel column 12
  light.LightProp().Diffuse = {1, 0.5f, 0.25f, 1};
  light.Glow().Material = &white;
  light.Glow().SizeScale = {50, 50, 1};  // 2 pixels either way on a 16-pixel view
  // 0.2 s at speed 5 brings the glow to full intensity, so the sprite shows the diffuse colour
  // unscaled.
  light.UpdateGlow(info, 0.2);
  ASSERT_TRUE(light.GlowActive());
  light.RenderGlow(info);
  const test::TRGBA centre = ReadPixel(12, 8);
  // 1, 0.5 and 0.25 read back as 255, about 128 and about 64; the tolerance of 2 allows for
  // rounding 127.5 and 63.75.
  EXPECT_NEAR(centre[0], 255, 2);
  EXPECT_NEAR(centre[1], 128, 2);
  EXPECT_NEAR(centre[2], 64, 2);
  // Column 7 is five pixels from the light, outside the two-pixel sprite.
  EXPECT_EQ(ReadPixel(7, 8), (test::TRGBA{0, 0, 0, 0}));  // the sprite stays round the light
  // Drawing the glow must leave the render state cache matching GL, with depth testing still on.
  EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{});
  EXPECT_TRUE(VERenderState().IsEnabled(GL_DEPTH_TEST));
}

}  // namespace
}  // namespace vesk
