// Serialised fields of the physics components, as templates write them (docs/ui-templates.md).
#include "platform/physics/physics_component_types.h"

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"

namespace tilehaven {
namespace {

// An absent key returns early and leaves `out` as it was, so a polygon keeps its default square.
// The number of points and their convexity are not checked here: the 2D world does that when it
// builds the shape.
void ReadPoints(const SerializedFields& fields, std::vector<Vector2>& out) {
  const TemplateValue* value = fields.Value("points");
  if (value == nullptr) return;
  std::vector<Vector2> points;
  bool shaped = value->isArray();
  // A value that is no list is walked as an empty one, so control falls through to the one Fail
  // below.
  for (const TemplateValue& item : shaped ? value->items() : std::vector<TemplateValue>{}) {
    // The tests run left to right, so the list and size checks must precede the indexing. One bad
    // item leaves `shaped` false for the rest, and later items are neither examined nor stored.
    shaped = shaped && item.isArray() && item.items().size() == 2 && item.items()[0].isNumber() && item.items()[1].isNumber();
    if (shaped) points.push_back({static_cast<float>(item.items()[0].number()), static_cast<float>(item.items()[1].number())});
  }
  if (!shaped) fields.Fail("points", "must be a list of points [x, y]");
  out = std::move(points);
}

// "vertices": [[x, y, z], ...] and "triangles": [i, j, k, ...].
void ReadMesh(const SerializedFields& fields, MeshCollider& mesh) {
  // The two lists are read independently; one that is absent leaves its member as it was.
  if (const TemplateValue* value = fields.Value("vertices")) {
    std::vector<Vector3> vertices;
    bool shaped = value->isArray();
    for (const TemplateValue& item : shaped ? value->items() : std::vector<TemplateValue>{}) {
      // The reference extends the life of the temporary vector. An item that is no list becomes an
      // empty one and fails the size test instead of being indexed.
      const auto& xyz = item.isArray() ? item.items() : std::vector<TemplateValue>{};
      shaped = shaped && xyz.size() == 3 && xyz[0].isNumber() && xyz[1].isNumber() && xyz[2].isNumber();
      if (shaped)
        vertices.push_back({static_cast<float>(xyz[0].number()), static_cast<float>(xyz[1].number()), static_cast<float>(xyz[2].number())});
    }
    if (!shaped) fields.Fail("vertices", "must be a list of points [x, y, z]");
    mesh.vertices = std::move(vertices);
  }
  if (const TemplateValue* value = fields.Value("triangles")) {
    std::vector<int> triangles;
    bool shaped = value->isArray();
    for (const TemplateValue& item : shaped ? value->items() : std::vector<TemplateValue>{}) {
      // Converting to int drops a fraction, so 1.5 compares unequal to 1 and is refused, as -1 is
      // by the sign test.
      shaped = shaped && item.isNumber() && item.number() >= 0 && item.number() == static_cast<int>(item.number());
      if (shaped) triangles.push_back(static_cast<int>(item.number()));
    }
    // Seven indices leave a remainder of 1 and fail; an empty list passes.
    if (!shaped || triangles.size() % 3 != 0) fields.Fail("triangles", "must be a list of vertex indices, three a triangle");
    mesh.triangles = std::move(triangles);
  }
}

// The fields shared by the 2D collider types; `collider` refers to the derived object, so its base
// members are filled in place.
void ApplyCollider2D(Collider2D& collider, const SerializedFields& fields) {
  fields.Read("isTrigger", collider.isTrigger);
  fields.Read("offset", collider.offset);
}

void ApplyCollider(Collider& collider, const SerializedFields& fields) {
  fields.Read("isTrigger", collider.isTrigger);
  fields.Read("center", collider.center);
}

}  // namespace

// Ties each type name to a function that fills such a component from its template's fields. A
// field added to a component has to be read here too before templates can set it.
void RegisterPhysicsComponentTypes(ComponentFactory& factory) {
  factory.Register<Rigidbody2D>("Rigidbody2D", [](Rigidbody2D& body, const SerializedFields& fields) {
    fields.ReadEnum("bodyType", body.bodyType, {"Dynamic", "Kinematic", "Static"});
    fields.Read("mass", body.mass);
    fields.Read("gravityScale", body.gravityScale);
  });
  factory.Register<BoxCollider2D>("BoxCollider2D", [](BoxCollider2D& box, const SerializedFields& fields) {
    ApplyCollider2D(box, fields);
    fields.Read("size", box.size);
  });
  factory.Register<CircleCollider2D>("CircleCollider2D", [](CircleCollider2D& circle, const SerializedFields& fields) {
    ApplyCollider2D(circle, fields);
    fields.Read("radius", circle.radius);
  });
  factory.Register<PolygonCollider2D>("PolygonCollider2D", [](PolygonCollider2D& polygon, const SerializedFields& fields) {
    ApplyCollider2D(polygon, fields);
    ReadPoints(fields, polygon.points);
  });
  factory.Register<CapsuleCollider2D>("CapsuleCollider2D", [](CapsuleCollider2D& capsule, const SerializedFields& fields) {
    ApplyCollider2D(capsule, fields);
    fields.Read("size", capsule.size);
    // The names stand in the order of CapsuleDirection2D's values, Vertical 0 and Horizontal 1,
    // and have to be kept in step with them.
    fields.ReadEnum("direction", capsule.direction, {"Vertical", "Horizontal"});
  });

  factory.Register<Rigidbody>("Rigidbody", [](Rigidbody& body, const SerializedFields& fields) {
    fields.Read("mass", body.mass);
    fields.Read("useGravity", body.useGravity);
    fields.Read("isKinematic", body.isKinematic);
  });
  factory.Register<BoxCollider>("BoxCollider", [](BoxCollider& box, const SerializedFields& fields) {
    ApplyCollider(box, fields);
    fields.Read("size", box.size);
  });
  factory.Register<SphereCollider>("SphereCollider", [](SphereCollider& sphere, const SerializedFields& fields) {
    ApplyCollider(sphere, fields);
    fields.Read("radius", sphere.radius);
  });
  factory.Register<CapsuleCollider>("CapsuleCollider", [](CapsuleCollider& capsule, const SerializedFields& fields) {
    ApplyCollider(capsule, fields);
    fields.Read("radius", capsule.radius);
    fields.Read("height", capsule.height);
    fields.Read("direction", capsule.direction);
    // `direction` is a plain int, so its range is tested after the read; the member's default of
    // 1, along y, passes.
    if (capsule.direction < 0 || capsule.direction > 2) fields.Fail("direction", "must be 0, 1 or 2 (along x, y or z)");
  });
  factory.Register<MeshCollider>("MeshCollider", [](MeshCollider& mesh, const SerializedFields& fields) {
    ApplyCollider(mesh, fields);
    fields.Read("convex", mesh.convex);
    ReadMesh(fields, mesh);
  });
  // `center` is read directly and not through ApplyCollider, so isTrigger is not taken from a
  // template for this type.
  factory.Register<CharacterController>("CharacterController", [](CharacterController& controller, const SerializedFields& fields) {
    fields.Read("center", controller.center);
    fields.Read("radius", controller.radius);
    fields.Read("height", controller.height);
    fields.Read("slopeLimit", controller.slopeLimit);
    fields.Read("skinWidth", controller.skinWidth);
  });
}

}  // namespace tilehaven
