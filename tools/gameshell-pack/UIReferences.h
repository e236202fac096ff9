#pragma once
// The UI items that content names, checked at build time: a panel template or scene whose
// ScreenPanel names a component of a UI package, a field holding an item address
// ("ui://Game/MoveButton"), and a package that places an item of another package. A misspelt item
// fails the build, naming the file, the node and the item, instead of a warning at run time.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pack {

class UIReferences {
public:
    // Reads one source file by its name: a UI package description (an .xml file holding
    // <package>) is learnt and its addresses of other packages noted; a template (.prefab) or scene
    // (.scene) has its references noted. False with `error` for a package the shell would refuse.
    bool Scan(const std::string& file, const std::string& bytes, std::string& error);
    // Every noted reference against the packages learnt: false with `error` naming the first to an
    // item that its package lacks, or (with `allPackagesKnown`) to a package never learnt.
    bool Check(bool allPackagesKnown, std::string& error) const;

    const std::map<std::string, std::set<std::string>>& packages() const { return packages_; }

private:
    struct Reference {
        std::string where;  // "assets/ui/hud/HudPanel.prefab: /HudPanel/Move"
        std::string package, item;
    };
    void Note(std::string where, const std::string& address);
    std::map<std::string, std::set<std::string>> packages_;  // package name -> item names
    std::vector<Reference> references_;
};

}  // namespace pack
