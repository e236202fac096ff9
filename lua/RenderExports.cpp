// The rendering types under OrvelEngine: cameras, rays, render textures, materials, shaders,
// render settings, layers and the quality level. Names are listed in docs/lua-binding.md.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/Class.h"
#include "lua/State.h"
#include "orvel/Application.h"
#include "orvel/GameObject.h"
#include "orvel/assets/Shader.h"
#include "orvel/assets/Texture2D.h"
#include "orvel/render/Camera.h"
#include "orvel/render/Graphics.h"
#include "orvel/render/Material.h"
#include "orvel/render/RenderSettings.h"
#include "orvel/render/RenderTexture.h"
#include "orvel/render/Renderer.h"

namespace lua {

// The numbers in each list must agree with the ints the accessors below cast to engine enums,
// because scripts pass plain integers.
void SetEnumTable(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, int>> values);

namespace {

using namespace orvel;

// --- Camera ---------------------------------------------------------------------------------
int CamClearFlags(Camera& c) { return int(c.clearFlags); }
// Tests the range before the cast, so 0 or 5 throws and the camera keeps its old flags. The
// texture modes below clamp instead of throwing.
void CamSetClearFlags(Camera& c, int flags) {
    if (flags < 1 || flags > 4) throw std::invalid_argument("clearFlags must be 1..4 (OrvelEngine.CameraClearFlags)");
    c.clearFlags = CameraClearFlags(flags);
}
RenderTexturePtr CamTarget(Camera& c) { return c.targetTexture; }
// The handle is taken by value and moved into the camera's field. A null one is stored as it is.
void CamSetTarget(Camera& c, RenderTexturePtr t) { c.targetTexture = std::move(t); }
// Size and aspect are asked of the camera on each read. They are registered with a getter alone,
// so scripts cannot assign them.
int CamPixelWidth(Camera& c) { return c.pixelWidth(); }
int CamPixelHeight(Camera& c) { return c.pixelHeight(); }
float CamAspect(Camera& c) { return c.aspect(); }
// The conversions take and return vectors by value, so the vector a script passes in is left
// unchanged.
Vector3 CamWorldToScreen(Camera& c, Vector3 p) { return c.WorldToScreenPoint(p); }
Vector3 CamScreenToWorld(Camera& c, Vector3 p) { return c.ScreenToWorldPoint(p); }
Vector3 CamWorldToViewport(Camera& c, Vector3 p) { return c.WorldToViewportPoint(p); }
Vector3 CamViewportToWorld(Camera& c, Vector3 p) { return c.ViewportToWorldPoint(p); }
Ray CamScreenRay(Camera& c, Vector3 p) { return c.ScreenPointToRay(p); }
Ray CamViewportRay(Camera& c, Vector3 p) { return c.ViewportPointToRay(p); }
void CamRender(Camera& c) { c.Render(); }
// Hands out a plain pointer, so holding the result does not by itself keep the camera alive.
Camera* CamMain() { return Camera::main(); }
// Returns the list by value: a snapshot that does not follow cameras added or removed later.
std::vector<Camera*> CamAll() { return Camera::allCameras(); }

// --- Ray ------------------------------------------------------------------------------------
Ray RayNew(Vector3 origin, Vector3 direction) { return Ray(origin, direction); }
// Returns a copy, so changing the returned vector leaves the ray as it was.
Vector3 RayOrigin(Ray& r) { return r.origin; }
Vector3 RayDirection(Ray& r) { return r.direction; }
// The distance goes on without a clamp, so a negative one reaches GetPoint unchanged.
Vector3 RayPoint(Ray& r, float distance) { return r.GetPoint(distance); }

// --- Textures -------------------------------------------------------------------------------
int TexWidth(Texture& t) { return t.width(); }
int TexHeight(Texture& t) { return t.height(); }
int TexFilter(Texture& t) { return int(t.filterMode); }
// Out-of-range modes are pulled to the nearest valid one without an error: -1 becomes 0 and 7
// becomes 2.
void TexSetFilter(Texture& t, int m) { t.filterMode = FilterMode(std::clamp(m, 0, 2)); }
int TexWrap(Texture& t) { return int(t.wrapMode); }
// Same clamp as for the filter mode: 5 is stored as 2.
void TexSetWrap(Texture& t, int m) { t.wrapMode = TextureWrapMode(std::clamp(m, 0, 2)); }

// Lists the accepted values one by one because the range has gaps: 3 and 6 lie between valid
// formats and must throw, which a plain 0..7 test would miss. A new format has to be added both
// here and in the RenderTextureFormat table below.
RenderTextureFormat FormatOf(int format) {
    switch (format) {
        case 0: case 1: case 2: case 4: case 5: case 7: return RenderTextureFormat(format);
        default: throw std::invalid_argument("unknown render texture format " + std::to_string(format));
    }
}
std::shared_ptr<RenderTexture> RtNew(int w, int h, int depth) { return std::make_shared<RenderTexture>(w, h, depth); }
// FormatOf runs while the arguments are evaluated, so an unknown format throws before any texture
// is built.
std::shared_ptr<RenderTexture> RtNewFormat(int w, int h, int depth, int format) {
    return std::make_shared<RenderTexture>(w, h, depth, FormatOf(format));
}
int RtDepth(RenderTexture& t) { return t.depth(); }
int RtFormat(RenderTexture& t) { return int(t.format()); }
int RtAntiAliasing(RenderTexture& t) { return t.antiAliasing(); }
// The sample count is passed on as given; this wrapper does no range test.
void RtSetAntiAliasing(RenderTexture& t, int samples) { t.SetAntiAliasing(samples); }
Color RtGetPixel(RenderTexture& t, int x, int y) { return t.GetPixel(x, y); }
void RtClear(RenderTexture& t, Color c) { t.Clear(c); }
// Acts on the object by reference, so the script's handle still refers to the same RenderTexture
// afterwards.
void RtRelease(RenderTexture& t) { t.Release(); }
RenderTexturePtr RtActive() { return RenderTexture::active(); }
// The active texture is static state of RenderTexture, not of one instance, so setting it affects
// later users until it is set again. A script that changes it for a while should read the old
// value first and put it back.
void RtSetActive(RenderTexturePtr t) { RenderTexture::SetActive(std::move(t)); }
// Two wrappers serve one Lua name because a function pointer carries no default arguments and must
// name a single signature.
RenderTexturePtr RtGetTemporary(int w, int h) { return RenderTexture::GetTemporary(w, h); }
RenderTexturePtr RtGetTemporaryDepth(int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth); }
// Receives its own copy of the handle and so cannot clear the script's variable, which still
// refers to the texture after the call.
void RtReleaseTemporary(RenderTexturePtr t) { RenderTexture::ReleaseTemporary(t); }

// A nil texture arrives as a null handle and goes on as a null pointer. The by-value parameters
// hold both textures for the length of the call.
void Blit(RenderTexturePtr source, RenderTexturePtr destination) { Graphics::Blit(source.get(), destination.get()); }
// The material is dereferenced for the call, so it has to be checked first. Source and destination
// stay pointers and may be null.
void BlitMaterial(RenderTexturePtr source, RenderTexturePtr destination, std::shared_ptr<Material> m, int pass) {
    if (!m) throw std::invalid_argument("Graphics.Blit: the material is nil");
    Graphics::Blit(source.get(), destination.get(), *m, pass);
}

// --- Shader and Material --------------------------------------------------------------------
std::shared_ptr<Shader> ShaderFind(const std::string& name) { return Shader::Find(name); }
std::string ShaderName(Shader& s) { return s.shaderName(); }
bool ShaderSupported(Shader& s) { return s.isSupported(); }

// Stops a failed lookup early: passing the nil from Shader.Find straight to Material.New raises
// this error instead of building a material with no shader.
std::shared_ptr<Material> MatNew(std::shared_ptr<Shader> shader) {
    if (!shader) throw std::invalid_argument("Material.New: the shader is nil (Shader.Find yields nil for unknown names)");
    return std::make_shared<Material>(std::move(shader));
}
// Uses the copy constructor, so the script gets a separate Material object and not a second handle
// to the same one.
std::shared_ptr<Material> MatCopy(Material& m) { return std::make_shared<Material>(m); }
std::shared_ptr<Shader> MatShader(Material& m) { return m.shader(); }
void MatSetShader(Material& m, std::shared_ptr<Shader> s) { m.SetShader(std::move(s)); }
// There is one wrapper per value type, and the script chooses the type by the method it calls. The
// property name is passed on unchecked; HasProperty lets a script test it beforehand.
void MatSetColor(Material& m, const std::string& n, Color c) { m.SetColor(n, c); }
void MatSetFloat(Material& m, const std::string& n, float v) { m.SetFloat(n, v); }
void MatSetInt(Material& m, const std::string& n, int v) { m.SetInt(n, v); }
void MatSetVector(Material& m, const std::string& n, Vector4 v) { m.SetVector(n, v); }
// Takes the base type Texture, so a RenderTexture can be assigned as well as an image asset.
void MatSetTexture(Material& m, const std::string& n, std::shared_ptr<Texture> t) { m.SetTexture(n, std::move(t)); }
// Offset and scale belong to the texture property named n, and each is set on its own without
// touching the other.
void MatSetOffset(Material& m, const std::string& n, Vector2 v) { m.SetTextureOffset(n, v); }
void MatSetScale(Material& m, const std::string& n, Vector2 v) { m.SetTextureScale(n, v); }
Color MatGetColor(Material& m, const std::string& n) { return m.GetColor(n); }
float MatGetFloat(Material& m, const std::string& n) { return m.GetFloat(n); }
int MatGetInt(Material& m, const std::string& n) { return m.GetInt(n); }
Vector4 MatGetVector(Material& m, const std::string& n) { return m.GetVector(n); }
std::shared_ptr<Texture> MatGetTexture(Material& m, const std::string& n) { return m.GetTexture(n); }
Vector2 MatGetOffset(Material& m, const std::string& n) { return m.GetTextureOffset(n); }
Vector2 MatGetScale(Material& m, const std::string& n) { return m.GetTextureScale(n); }
bool MatHas(Material& m, const std::string& n) { return m.HasProperty(n); }
Color MatColor(Material& m) { return m.color(); }
// Calls the SetColor overload that takes no property name. Since SetColor is overloaded, its
// address alone would be ambiguous as a template argument, and the wrapper settles which one is
// meant.
void MatSetMainColor(Material& m, Color c) { m.SetColor(c); }
std::shared_ptr<Texture> MatMainTexture(Material& m) { return m.mainTexture(); }
void MatSetMainTexture(Material& m, std::shared_ptr<Texture> t) { m.SetMainTexture(std::move(t)); }
int MatQueue(Material& m) { return m.renderQueue(); }
void MatSetQueue(Material& m, int q) { m.SetRenderQueue(q); }
int MatHideFlags(Material& m) { return m.hideFlags; }
// Stores the integer as given, with no mask or range test.
void MatSetHideFlags(Material& m, int f) { m.hideFlags = f; }

// --- Renderers ------------------------------------------------------------------------------
std::shared_ptr<Material> RenMaterial(Renderer& r) { return r.material(); }
// The material and sharedMaterial pairs call different Renderer functions and must not be merged,
// or scripts would lose the choice between them.
void RenSetMaterial(Renderer& r, std::shared_ptr<Material> m) { r.SetMaterial(std::move(m)); }
std::shared_ptr<Material> RenSharedMaterial(Renderer& r) { return r.sharedMaterial(); }
void RenSetSharedMaterial(Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); }
// The list is a copy. To replace one entry, a script reads the list, changes it and assigns the
// whole list back; editing the returned list alone leaves the renderer unchanged.
std::vector<std::shared_ptr<Material>> RenMaterials(Renderer& r) { return r.materials(); }
void RenSetMaterials(Renderer& r, std::vector<std::shared_ptr<Material>> m) { r.SetMaterials(std::move(m)); }
std::vector<std::shared_ptr<Material>> RenSharedMaterials(Renderer& r) { return r.sharedMaterials(); }
void RenSetSharedMaterials(Renderer& r, std::vector<std::shared_ptr<Material>> m) { r.SetSharedMaterials(std::move(m)); }
// This and the accessors down to the lightmap offset read and write plain fields, so setters store
// the value unchecked.
int RenSorting(Renderer& r) { return r.sortingOrder; }
void RenSetSorting(Renderer& r, int v) { r.sortingOrder = v; }
bool RenCast(Renderer& r) { return r.castShadows; }
void RenSetCast(Renderer& r, bool v) { r.castShadows = v; }
bool RenReceive(Renderer& r) { return r.receiveShadows; }
void RenSetReceive(Renderer& r, bool v) { r.receiveShadows = v; }
int RenLightmap(Renderer& r) { return r.lightmapIndex; }
void RenSetLightmap(Renderer& r, int v) { r.lightmapIndex = v; }
// Returned by value: changing one component means assigning a whole Vector4 back.
Vector4 RenLightmapOffset(Renderer& r) { return r.lightmapScaleOffset; }
void RenSetLightmapOffset(Renderer& r, Vector4 v) { r.lightmapScaleOffset = v; }

// --- Settings -------------------------------------------------------------------------------
int FogModeOf() { return int(RenderSettings::fogMode()); }
// Valid modes start at 1, so 0 is stored as 1 and 9 as 3; no value given here can select a mode
// outside 1..3.
void SetFogModeOf(int m) { RenderSettings::SetFogMode(FogMode(std::clamp(m, 1, 3))); }
int NameToLayer(const std::string& name) { return LayerMask::NameToLayer(name); }
std::string LayerToName(int layer) { return LayerMask::LayerToName(layer); }
// Takes the names as one list argument, not as separate arguments.
int GetMask(std::vector<std::string> names) { return LayerMask::GetMask(names); }
int QualityLevel() { return QualitySettings::GetQualityLevel(); }
void SetQualityLevel(int level) { QualitySettings::SetQualityLevel(level); }
// The caller gets its own copy, so changing it does not rename the quality levels.
std::vector<std::string> QualityNames() { return QualitySettings::names(); }

}  // namespace

// RenderTexture names this class as its base and adds no width, height or sampling modes of its
// own, so it relies on this registration for them. No constructor is given: scripts create
// textures through derived types.
void ExportTexture(lua_State* L) {
    Class<Texture>(L, "OrvelEngine.Texture")
        .Base<Asset>()
        .Property<&TexWidth>("width")
        .Property<&TexHeight>("height")
        .Property<&TexFilter, &TexSetFilter>("filterMode")
        .Property<&TexWrap, &TexSetWrap>("wrapMode")
        .Register();
}

// Each chain describes one Lua class and ends in Register(). The accessors are template arguments,
// so a signature that does not fit fails at compile time. A Property with one function has only a
// getter; with two it can also be assigned.
void ExportRendering(lua_State* L) {
    // Origin and direction have no setters, so a script that needs a different ray constructs a
    // new one.
    Class<Ray>(L, "OrvelEngine.Ray")
        .NewWith<&RayNew>()
        .Property<&RayOrigin>("origin")
        .Property<&RayDirection>("direction")
        .Method<&RayPoint>("GetPoint")
        .Register();

    // Members that can be exposed as they are use Field. The ones needing a cast, a check or a
    // call, such as clearFlags, go through the wrappers above.
    Class<Camera>(L, "OrvelEngine.Camera")
        .Base<Component>()
        .Field<&Camera::fieldOfView>("fieldOfView")
        .Field<&Camera::nearClipPlane>("nearClipPlane")
        .Field<&Camera::farClipPlane>("farClipPlane")
        .Field<&Camera::orthographic>("orthographic")
        .Field<&Camera::orthographicSize>("orthographicSize")
        .Field<&Camera::cullingMask>("cullingMask")
        .Field<&Camera::depth>("depth")
        .Field<&Camera::backgroundColor>("backgroundColor")
        .Property<&CamClearFlags, &CamSetClearFlags>("clearFlags")
        .Property<&CamTarget, &CamSetTarget>("targetTexture")
        .Property<&CamPixelWidth>("pixelWidth")
        .Property<&CamPixelHeight>("pixelHeight")
        .Property<&CamAspect>("aspect")
        .Method<&CamWorldToScreen>("WorldToScreenPoint")
        .Method<&CamScreenToWorld>("ScreenToWorldPoint")
        .Method<&CamWorldToViewport>("WorldToViewportPoint")
        .Method<&CamViewportToWorld>("ViewportToWorldPoint")
        .Method<&CamScreenRay>("ScreenPointToRay")
        .Method<&CamViewportRay>("ViewportPointToRay")
        .Method<&CamRender>("Render")
        .StaticProperty<&CamMain>("main")
        .StaticProperty<&CamAll>("allCameras")
        .Register();
    // These values span exactly the 1..4 that CamSetClearFlags accepts; a fifth entry would throw
    // until that test is widened.
    SetEnumTable(L, "CameraClearFlags", {{"Skybox", 1}, {"SolidColor", 2}, {"Depth", 3}, {"Nothing", 4}});

    // The two constructors differ in argument count, for example (256, 256, 24) and (256, 256, 24,
    // 0). The two GetTemporary forms differ in the same way, with two or three arguments.
    Class<RenderTexture>(L, "OrvelEngine.RenderTexture")
        .Base<Texture>()
        .NewWith<&RtNew>()
        .NewWith<&RtNewFormat>()
        .Property<&RtDepth>("depth")
        .Property<&RtFormat>("format")
        .Property<&RtAntiAliasing, &RtSetAntiAliasing>("antiAliasing")
        .Method<&RtGetPixel>("GetPixel")
        .Method<&RtClear>("Clear")
        .Method<&RtRelease>("Release")
        .StaticProperty<&RtActive, &RtSetActive>("active")
        .Static<&RtGetTemporary>("GetTemporary")
        .Static<&RtGetTemporaryDepth>("GetTemporary")
        .Static<&RtReleaseTemporary>("ReleaseTemporary")
        .Register();
    // The same six values as in FormatOf, including the gaps at 3 and 6.
    SetEnumTable(L, "RenderTextureFormat",
                 {{"ARGB32", 0}, {"Depth", 1}, {"ARGBHalf", 2}, {"RGB565", 4}, {"ARGB4444", 5}, {"Default", 7}});
    // Blit takes either two textures, or two textures with a material and a pass. The wrapper
    // declares no default pass.
    Class<Graphics>(L, "OrvelEngine.Graphics").Static<&Blit>("Blit").Static<&BlitMaterial>("Blit").Register();

    // The global setters and getters are bound by address without wrappers, so giving one of them
    // an overload would make its entry here ambiguous. There is no constructor: a script obtains a
    // shader through Find.
    Class<Shader>(L, "OrvelEngine.Shader")
        .Base<Asset>()
        .Static<&ShaderFind>("Find")
        .Property<&ShaderName>("name")
        .Property<&ShaderSupported>("isSupported")
        .Static<&Shader::SetGlobalVector>("SetGlobalVector")
        .Static<&Shader::SetGlobalColor>("SetGlobalColor")
        .Static<&Shader::SetGlobalFloat>("SetGlobalFloat")
        .Static<&Shader::GetGlobalVector>("GetGlobalVector")
        .Static<&Shader::GetGlobalColor>("GetGlobalColor")
        .Static<&Shader::GetGlobalFloat>("GetGlobalFloat")
        .Register();
    // Both constructors take one argument and differ only in its type: a Shader starts a new
    // material, a Material is copied.
    Class<Material>(L, "OrvelEngine.Material")
        .Base<Asset>()
        .NewWith<&MatNew>()
        .NewWith<&MatCopy>()
        .Property<&MatShader, &MatSetShader>("shader")
        .Method<&MatSetColor>("SetColor")
        .Method<&MatSetFloat>("SetFloat")
        .Method<&MatSetInt>("SetInt")
        .Method<&MatSetVector>("SetVector")
        .Method<&MatSetTexture>("SetTexture")
        .Method<&MatSetOffset>("SetTextureOffset")
        .Method<&MatSetScale>("SetTextureScale")
        .Method<&MatGetColor>("GetColor")
        .Method<&MatGetFloat>("GetFloat")
        .Method<&MatGetInt>("GetInt")
        .Method<&MatGetVector>("GetVector")
        .Method<&MatGetTexture>("GetTexture")
        .Method<&MatGetOffset>("GetTextureOffset")
        .Method<&MatGetScale>("GetTextureScale")
        .Method<&MatHas>("HasProperty")
        .Property<&MatColor, &MatSetMainColor>("color")
        .Property<&MatMainTexture, &MatSetMainTexture>("mainTexture")
        .Property<&MatQueue, &MatSetQueue>("renderQueue")
        .Property<&MatHideFlags, &MatSetHideFlags>("hideFlags")
        .Register();

    // Holds the members common to the renderer types; the two classes after it name it as their
    // base and add nothing themselves.
    Class<Renderer>(L, "OrvelEngine.Renderer")
        .Base<Component>()
        .Property<&RenMaterial, &RenSetMaterial>("material")
        .Property<&RenSharedMaterial, &RenSetSharedMaterial>("sharedMaterial")
        .Property<&RenMaterials, &RenSetMaterials>("materials")
        .Property<&RenSharedMaterials, &RenSetSharedMaterials>("sharedMaterials")
        .Property<&RenSorting, &RenSetSorting>("sortingOrder")
        .Property<&RenCast, &RenSetCast>("castShadows")
        .Property<&RenReceive, &RenSetReceive>("receiveShadows")
        .Property<&RenLightmap, &RenSetLightmap>("lightmapIndex")
        .Property<&RenLightmapOffset, &RenSetLightmapOffset>("lightmapScaleOffset")
        .Register();
    Class<MeshRenderer>(L, "OrvelEngine.MeshRenderer").Base<Renderer>().Register();
    Class<SkinnedMeshRenderer>(L, "OrvelEngine.SkinnedMeshRenderer").Base<Renderer>().Register();

    // Everything here is static, so scripts use the class itself without an instance. Only fogMode
    // needs wrappers, for the conversion between enum and integer and for the clamp.
    Class<RenderSettings>(L, "OrvelEngine.RenderSettings")
        .StaticProperty<&RenderSettings::fog, &RenderSettings::SetFog>("fog")
        .StaticProperty<&RenderSettings::fogColor, &RenderSettings::SetFogColor>("fogColor")
        .StaticProperty<&FogModeOf, &SetFogModeOf>("fogMode")
        .StaticProperty<&RenderSettings::fogDensity, &RenderSettings::SetFogDensity>("fogDensity")
        .StaticProperty<&RenderSettings::fogStartDistance, &RenderSettings::SetFogStartDistance>("fogStartDistance")
        .StaticProperty<&RenderSettings::fogEndDistance, &RenderSettings::SetFogEndDistance>("fogEndDistance")
        .StaticProperty<&RenderSettings::ambientLight, &RenderSettings::SetAmbientLight>("ambientLight")
        .Register();
    Class<LayerMask>(L, "OrvelEngine.LayerMask")
        .Static<&NameToLayer>("NameToLayer")
        .Static<&LayerToName>("LayerToName")
        .Static<&GetMask>("GetMask")
        .Register();
    // The level is read and set through functions, while names is a property without a setter.
    Class<QualitySettings>(L, "OrvelEngine.QualitySettings")
        .Static<&QualityLevel>("GetQualityLevel")
        .Static<&SetQualityLevel>("SetQualityLevel")
        .StaticProperty<&QualityNames>("names")
        .Register();
}

}  // namespace lua
