#pragma once
// Classes of the script language: the parsed Class … End Class and the objects
// New makes of it. Internal to the script library.
#include "ScriptTree.h"

#include <typeinfo>

namespace kuv::script {

struct ClassDef {
    struct Member {
        QString name;                 // as written
        bool isPublic = true;
        int field = -1;               // a variable: its index in the object
        std::vector<std::uint32_t> bounds;   // a variable declared as an array (upper bounds + 1)
        bool isArray = false;
        bool isConst = false;         // a Const of the class body: a field nobody assigns
        Procedure* method = nullptr;  // Sub or Function
        Procedure* get = nullptr;     // Property Get / Let / Set
        Procedure* let = nullptr;
        Procedure* set = nullptr;
    };
    QString name;
    Engine* eng = nullptr;            // null once the engine has let its code go
    std::vector<Member> members;      // dispatch id: index + 1
    QHash<QString, int> index;        // lower-case name -> member
    int defaultMember = -1;
    int fieldCount = 0;
    std::vector<std::pair<int, ExprPtr>> constants;   // field, literal
    Procedure* initialize = nullptr;
    Procedure* terminate = nullptr;
    std::vector<std::unique_ptr<Procedure>> procedures;
    TypeInfo typeInfo;                // the class name (TypeName) and the by-reference parameters
    std::vector<ClassObject*> live;   // objects not yet gone
};

class ClassObject : public IDispatch {
public:
    explicit ClassObject(std::shared_ptr<ClassDef> def);
    ~ClassObject() override;

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) override;
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override { return idOfName(name, false, id); }
    // A member's dispatch id; withPrivate: for the object's own methods, private members too.
    HRESULT idOfName(const QString& name, bool withPrivate, DISPID* id) const;
    const TypeInfo* GetTypeInfo() const override { return &m_def->typeInfo; }

    // Invoke for the interpreter: a script error leaves as ScriptException with its own line.
    HRESULT invokeDirect(DISPID id, WORD flags, DispParams& params, Variant* result);
    // A member named inside the class's own methods (private ones too).
    Variant get(Ctx& c, int member, std::vector<ExprPtr>* args);
    void put(Ctx& c, int member, std::vector<ExprPtr>* args, Variant&& value, bool isSet);

    Variant& field(int i) { return m_fields[std::size_t(i)]; }
    ClassDef& def() { return *m_def; }
    bool m_terminated = false;
    void clearFields();

protected:
    void destroy() noexcept override;

private:
    void finish() noexcept;
    std::shared_ptr<ClassDef> m_def;
    std::vector<Variant> m_fields;
    std::size_t m_live = 0;   // place in the class's list of objects
};

// Invoke, straight to a class object where it is one.
inline HRESULT invokeAny(IDispatch* d, DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* ex) {
    if (typeid(*d) == typeid(ClassObject)) return static_cast<ClassObject*>(d)->invokeDirect(id, flags, params, result);
    return d->Invoke(id, flags, params, result, ex);
}

// New ClassName
struct NewExpr : Expr {
    QString name;
    QString key;
    Variant eval(Ctx& c) override;
};

}  // namespace kuv::script
