#pragma once

// What a document declares of its sections where their shape cannot tell:
// a section that is a list (each child an item, however few and whatever
// they hold) or one that names its children (each child a value or section
// of its own name, one per tag). A merge pairs the children of a declared
// section by its role; every other section is judged by its shape.
//
// A declaration names the root tag of the document and a path of tags below
// the root, "data > s > items" (an empty path is the root itself); a tag
// that ends in "*" stands for every tag that begins with what precedes it,
// "*" alone for any tag. The class of a document declares its sections
// before it saves the document (a merge of its saves meets them then);
// declarations and lookups are safe from any thread.

#include <string_view>

namespace orv {

class TXMLNode;

enum class TSectionRole { kByShape, kList, kNamed };

// Declares Path in documents of the root Root_tag to have Role. The first
// declaration of a path stands; one that repeats it changes nothing.
void DeclareSectionRole(std::string_view root_tag, std::string_view path, TSectionRole role);

// Forgets every declaration for documents of the root Root_tag (a test's
// own kind of document, when the test ends).
void ForgetSectionRoles(std::string_view root_tag);

// The role declared for Section by the root tag and path of the tree it
// stands in; kByShape where none is declared.
TSectionRole DeclaredRole(const TXMLNode& section);

// The role declared for a child of the tag Child_tag in Section.
TSectionRole DeclaredRoleOfChild(const TXMLNode& section, std::string_view child_tag);

}  // namespace orv
