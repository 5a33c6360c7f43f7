// The WQL subset of wmi.h: lexer, parser, evaluation, and object paths.
#include "platform/wmi.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

namespace platform::wmi {

namespace {

// The step through unsigned char keeps bytes above 0x7F in the range std::tolower accepts; passing
// a negative char is undefined behaviour.
char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Three-way order without letter case: -1, 0 or 1, the form holds() expects. When one text is the
// start of the other, the shorter sorts first, so "disk" comes before "DISK0".
int compareText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = lower(a[i]), y = lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Accepts a text that is one decimal number from end to end. strtoll alone would also take leading
// blanks, a plus sign or trailing junk, so the return line checks the first character and where
// parsing stopped. The limit of 20 characters just fits "-9223372036854775808". `value` may be
// overwritten even when the result is false.
bool parseInteger(std::string_view text, std::int64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    // strtoll reports overflow through errno and leaves it alone on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtoll(copy.c_str(), &end, 10);
    return errno == 0 && end == copy.c_str() + copy.size() && (std::isdigit(static_cast<unsigned char>(copy[0])) || copy[0] == '-');
}

// ---- Lexer ---------------------------------------------------------------------------------------

struct Token {
    enum class Kind { End, Word, String, Number, Symbol };
    Kind kind = Kind::End;
    std::string text;
};

// Cuts the query into tokens and closes the list with an End token, which Parser needs to look
// ahead without bounds checks. An unclosed string or a character outside the symbol table gives
// false, with the tokens found so far left in the list.
bool tokenize(std::string_view input, std::vector<Token>& tokens)
{
    std::size_t i = 0;
    while (i < input.size()) {
        const char c = input[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < input.size() && (std::isalnum(static_cast<unsigned char>(input[end])) || input[end] == '_'))
                ++end;
            tokens.push_back({ Token::Kind::Word, std::string(input.substr(i, end - i)) });
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c))
                   || (c == '-' && i + 1 < input.size() && std::isdigit(static_cast<unsigned char>(input[i + 1])))) {
            // The first character is already known to be a digit, or a minus with a digit behind
            // it, so the scan starts one further on.
            std::size_t end = i + 1;
            while (end < input.size() && std::isdigit(static_cast<unsigned char>(input[end])))
                ++end;
            tokens.push_back({ Token::Kind::Number, std::string(input.substr(i, end - i)) });
            i = end;
        } else if (c == '"' || c == '\'') {
            std::string text;
            std::size_t at = i + 1;
            bool closed = false;
            while (at < input.size()) {
                // A backslash takes the next character as it stands, so an escaped quote does not
                // end the string. The backslash is gone before likeMatch sees a pattern; a literal
                // percent sign there is written [%].
                if (input[at] == '\\' && at + 1 < input.size()) {
                    text += input[at + 1];
                    at += 2;
                } else if (input[at] == c) {
                    closed = true;
                    ++at;
                    break;
                } else {
                    text += input[at++];
                }
            }
            if (!closed)
                return false;
            tokens.push_back({ Token::Kind::String, std::move(text) });
            i = at;
        } else {
            // Two-character symbols must come before their one-character beginnings: with "<"
            // first, "<=" would be read as "<" and then "=".
            static const char* const symbols[] = { "<>", "!=", "<=", ">=", "=", "<", ">", ",", "(", ")", "*" };
            bool matched = false;
            for (const char* symbol : symbols) {
                const std::string_view s(symbol);
                if (input.substr(i, s.size()) == s) {
                    tokens.push_back({ Token::Kind::Symbol, std::string(s) });
                    i += s.size();
                    matched = true;
                    break;
                }
            }
            if (!matched)
                return false;
        }
    }
    tokens.push_back({ Token::Kind::End, {} });
    return true;
}

// ---- Syntax tree -----------------------------------------------------------------------------

struct Literal {
    // The kind says which field counts, but the parser fills `text` for integers and booleans too,
    // because compare() needs it when the property is a string.
    enum class Kind { String, Integer, Boolean, Null };
    Kind kind = Kind::Null;
    std::string text;
    std::int64_t integer = 0;
    bool boolean = false;
};

struct Condition {
    enum class Kind { Or, And, Not, Compare, Like, IsNull };
    Kind kind = Kind::Compare;
    // Or and And hold two or more operands, since the parser returns a lone operand unwrapped; Not
    // holds exactly one. The other kinds have none.
    std::vector<std::unique_ptr<Condition>> children;
    // Stays empty on Or, And and Not, which is how conditionPropertiesKnown tells them from tests
    // on a property.
    std::string property;
    std::string op;    // Compare
    Literal literal;   // Compare, Like (its pattern)
    bool negated = false; // Like, IsNull
};

struct Query {
    std::vector<std::string> properties; // empty: all
    std::string className;
    // Null when the query has no WHERE clause; every object then passes.
    std::unique_ptr<Condition> where;
};

// Recursive descent over a token list, with one token of lookahead. The helpers keyword() and
// symbol() consume a token just when it matches, so a caller can try one form after another. The
// list is held by reference: it must outlive the parser and end with an End token.
class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    // On false the query may be partly filled and must not be used.
    bool parse(Query& query)
    {
        if (!keyword("SELECT"))
            return false;
        if (symbol("*")) {
            query.properties.clear();
        } else {
            do {
                if (!isName())
                    return false;
                query.properties.push_back(take().text);
            } while (symbol(","));
        }
        if (!keyword("FROM") || !isName())
            return false;
        query.className = take().text;
        if (keyword("WHERE")) {
            // A null condition means a syntax error here, not a missing clause, as WHERE has
            // already been consumed.
            query.where = orCondition();
            if (!query.where)
                return false;
        }
        // Anything left over makes the query invalid, so "SELECT * FROM X Y" fails at Y.
        return peek().kind == Token::Kind::End;
    }

private:
    const Token& peek() const { return m_tokens[m_at]; }
    // Never steps past the End token, so peek() stays in range however often a failing rule calls
    // this.
    const Token& take() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }

    bool isKeyword(const char* word) const { return peek().kind == Token::Kind::Word && sameText(peek().text, word); }
    bool keyword(const char* word)
    {
        if (!isKeyword(word))
            return false;
        take();
        return true;
    }
    bool symbol(const char* text)
    {
        if (peek().kind != Token::Kind::Symbol || peek().text != text)
            return false;
        take();
        return true;
    }
    // Reserved words cannot name a class or property, whatever their letter case. This makes
    // "SELECT FROM X" fail at FROM instead of taking it as a property.
    bool isName() const
    {
        static const char* const reserved[] = { "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "LIKE", "IS", "NULL", "TRUE", "FALSE" };
        if (peek().kind != Token::Kind::Word)
            return false;
        return std::none_of(std::begin(reserved), std::end(reserved), [&](const char* w) { return sameText(peek().text, w); });
    }

    // Each level calls the next tighter one, which gives the precedence: "a = 1 OR b = 2 AND c =
    // 3" becomes Or(a, And(b, c)). Null means a syntax error and is passed up unchanged.
    std::unique_ptr<Condition> orCondition()
    {
        auto first = andCondition();
        if (!first || !isKeyword("OR"))
            return first;
        auto node = std::make_unique<Condition>();
        node->kind = Condition::Kind::Or;
        node->children.push_back(std::move(first));
        // isKeyword() above merely looked at the OR; this loop consumes that same token on its
        // first pass.
        while (keyword("OR")) {
            auto next = andCondition();
            if (!next)
                return nullptr;
            node->children.push_back(std::move(next));
        }
        return node;
    }

    std::unique_ptr<Condition> andCondition()
    {
        auto first = factor();
        if (!first || !isKeyword("AND"))
            return first;
        auto node = std::make_unique<Condition>();
        node->kind = Condition::Kind::And;
        node->children.push_back(std::move(first));
        while (keyword("AND")) {
            auto next = factor();
            if (!next)
                return nullptr;
            node->children.push_back(std::move(next));
        }
        return node;
    }

    // Parses one operand of AND: a negated factor, a condition in parentheses, or a test with the
    // property on its left. "5 = Size" is therefore refused.
    std::unique_ptr<Condition> factor()
    {
        if (keyword("NOT")) {
            // Calling factor() rather than orCondition() makes NOT bind tighter than AND: "NOT a =
            // 1 AND b = 2" negates the first test alone.
            auto inner = factor();
            if (!inner)
                return nullptr;
            auto node = std::make_unique<Condition>();
            node->kind = Condition::Kind::Not;
            node->children.push_back(std::move(inner));
            return node;
        }
        if (symbol("(")) {
            auto inner = orCondition();
            if (!inner || !symbol(")"))
                return nullptr;
            return inner;
        }
        if (!isName())
            return nullptr;
        auto node = std::make_unique<Condition>();
        node->property = take().text;
        if (keyword("IS")) {
            node->kind = Condition::Kind::IsNull;
            node->negated = keyword("NOT");
            return keyword("NULL") ? std::move(node) : nullptr;
        }
        if (keyword("NOT")) {
            // After a property name NOT is valid just before LIKE. The LIKE token is checked but
            // not consumed, so the branch below handles both forms.
            node->negated = true;
            if (!isKeyword("LIKE"))
                return nullptr;
        }
        if (keyword("LIKE")) {
            node->kind = Condition::Kind::Like;
            if (peek().kind != Token::Kind::String)
                return nullptr;
            node->literal.kind = Literal::Kind::String;
            node->literal.text = take().text;
            return node;
        }
        // The lexer also yields commas, parentheses and the star as symbols, so the token kind
        // alone does not prove an operator.
        static const char* const operators[] = { "=", "<>", "!=", "<", ">", "<=", ">=" };
        if (peek().kind != Token::Kind::Symbol
            || std::none_of(std::begin(operators), std::end(operators), [&](const char* o) { return peek().text == o; }))
            return nullptr;
        node->kind = Condition::Kind::Compare;
        node->op = take().text;
        return literal(node->literal) ? std::move(node) : nullptr;
    }

    bool literal(Literal& value)
    {
        const Token& token = peek();
        if (token.kind == Token::Kind::String) {
            value.kind = Literal::Kind::String;
            value.text = take().text;
            return true;
        }
        if (token.kind == Token::Kind::Number) {
            value.kind = Literal::Kind::Integer;
            value.text = token.text;
            // A number outside the signed 64-bit range, such as 9223372036854775808, makes the
            // whole query invalid.
            if (!parseInteger(take().text, value.integer))
                return false;
            return true;
        }
        if (keyword("TRUE") || keyword("FALSE")) {
            value.kind = Literal::Kind::Boolean;
            // keyword() has already moved on, so the word that matched is one token back.
            value.boolean = sameText(m_tokens[m_at - 1].text, "TRUE");
            value.text = value.boolean ? "TRUE" : "FALSE";
            return true;
        }
        if (keyword("NULL")) {
            value.kind = Literal::Kind::Null;
            return true;
        }
        return false;
    }

    const std::vector<Token>& m_tokens;
    std::size_t m_at = 0;
};

// ---- Evaluation ------------------------------------------------------------------------------

bool likeMatch(std::string_view text, std::string_view pattern)
{
    // The pattern must cover the whole text, so "eth" does not match "eth0" but "eth%" does.
    if (pattern.empty())
        return text.empty();
    const char p = pattern[0];
    if (p == '%') {
        // Tries each possible tail, up to and including the empty one, so a percent sign can also
        // stand for nothing: "ab%" matches "ab".
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (likeMatch(text.substr(skip), pattern.substr(1)))
                return true;
        return false;
    }
    if (text.empty())
        return false;
    if (p == '_')
        return likeMatch(text.substr(1), pattern.substr(1));
    if (p == '[') {
        const std::size_t close = pattern.find(']', 1);
        // Without a closing bracket the "[" is no set, and the last line compares it as an
        // ordinary character.
        if (close != std::string_view::npos) {
            std::string_view set = pattern.substr(1, close - 1);
            const bool negate = !set.empty() && set[0] == '^';
            if (negate)
                set.remove_prefix(1);
            const char c = lower(text[0]);
            bool in = false;
            for (std::size_t i = 0; i < set.size(); ++i) {
                // A range needs a character on both sides of the dash. In "[a-c]" the three
                // characters are taken together; in "[a-]" the dash has nothing after it and
                // stands for itself.
                if (i + 2 < set.size() && set[i + 1] == '-') {
                    in = in || (c >= lower(set[i]) && c <= lower(set[i + 2]));
                    i += 2;
                } else {
                    in = in || c == lower(set[i]);
                }
            }
            // For "[^0-9]%" and "eth0", "e" is not in the set and the set is negated, so the first
            // character passes and matching goes on with "th0".
            return in != negate && likeMatch(text.substr(1), pattern.substr(close + 1));
        }
    }
    return lower(text[0]) == lower(p) && likeMatch(text.substr(1), pattern.substr(1));
}

// Turns a three-way result into the answer for an operator. The last return stands for ">=", the
// one operator left of those the parser lets through.
bool holds(int comparison, const std::string& op)
{
    if (op == "=")
        return comparison == 0;
    if (op == "<>" || op == "!=")
        return comparison != 0;
    if (op == "<")
        return comparison < 0;
    if (op == ">")
        return comparison > 0;
    if (op == "<=")
        return comparison <= 0;
    return comparison >= 0;
}

// A property the object lacks counts as null, just like one stored as Null or Empty.
bool isNull(const Value* value)
{
    return value == nullptr || value->type == Value::Type::Null || value->type == Value::Type::Empty;
}

// Booleans are spelled as the parser spells its literals, so LIKE 'T%' matches a true flag.
std::string valueText(const Value& value)
{
    switch (value.type) {
    case Value::Type::Integer:
        return std::to_string(value.integer);
    case Value::Type::Boolean:
        return value.boolean ? "TRUE" : "FALSE";
    case Value::Type::String:
        return value.text;
    default:
        return {};
    }
}

// The property's type decides how the literal is read. A null property fails every comparison
// except those with NULL, so neither "X = 5" nor "X <> 5" finds it.
bool compare(const Value* value, const std::string& op, const Literal& literal)
{
    if (literal.kind == Literal::Kind::Null)
        return (op == "=") == isNull(value);
    if (isNull(value))
        return false;
    switch (value->type) {
    case Value::Type::String:
        // Even a number literal is compared as text here: a string property "10" satisfies "< 9",
        // because "1" sorts before "9".
        return holds(compareText(value->text, literal.text), op);
    case Value::Type::Integer: {
        // A quoted number works as a number, so '42' equals 42. A string that is no integer makes
        // the test false under any operator, "<>" included.
        std::int64_t other = literal.integer;
        if (literal.kind == Literal::Kind::Boolean)
            other = literal.boolean ? 1 : 0;
        else if (literal.kind == Literal::Kind::String && !parseInteger(literal.text, other))
            return false;
        return holds(value->integer < other ? -1 : (value->integer > other ? 1 : 0), op);
    }
    case Value::Type::Boolean: {
        // Any non-zero integer counts as true. Of the strings, "TRUE" in any letter case is true
        // and all others are false.
        bool other = literal.boolean;
        if (literal.kind == Literal::Kind::Integer)
            other = literal.integer != 0;
        else if (literal.kind == Literal::Kind::String)
            other = sameText(literal.text, "TRUE");
        // Booleans have no order, so "<" and its kin never hold. That leaves equality tests, for
        // which 0 and 1 are enough as a comparison result.
        if (op != "=" && op != "<>" && op != "!=")
            return false;
        return holds(value->boolean == other ? 0 : 1, op);
    }
    default:
        return false;
    }
}

// Logic is two-valued: a failed test on a null property is plain false, and NOT turns it into
// true. "NOT X = 5" therefore holds for an object whose X is null, while "X <> 5" does not.
bool evaluate(const Condition& condition, const Object& object)
{
    switch (condition.kind) {
    case Condition::Kind::Or:
        return std::any_of(condition.children.begin(), condition.children.end(),
                           [&](const auto& child) { return evaluate(*child, object); });
    case Condition::Kind::And:
        return std::all_of(condition.children.begin(), condition.children.end(),
                           [&](const auto& child) { return evaluate(*child, object); });
    case Condition::Kind::Not:
        return !evaluate(*condition.children.front(), object);
    case Condition::Kind::IsNull:
        return isNull(object.get(condition.property)) != condition.negated;
    case Condition::Kind::Like: {
        const Value* value = object.get(condition.property);
        // Null and array values match neither LIKE nor NOT LIKE, which is why this returns before
        // `negated` is applied.
        if (isNull(value) || value->type == Value::Type::StringArray)
            return false;
        return likeMatch(valueText(*value), condition.literal.text) != condition.negated;
    }
    case Condition::Kind::Compare:
        return compare(object.get(condition.property), condition.op, condition.literal);
    }
    return false;
}

bool knownProperty(const std::vector<std::string>& schema, const std::string& name)
{
    return std::any_of(schema.begin(), schema.end(), [&](const std::string& p) { return sameText(p, name); });
}

// Walks the whole tree before any object is read. Without this check a misspelled property would
// simply look null to evaluate(), and the query would give a wrong result instead of an error.
bool conditionPropertiesKnown(const Condition& condition, const std::vector<std::string>& schema)
{
    if (!condition.property.empty() && !knownProperty(schema, condition.property))
        return false;
    return std::all_of(condition.children.begin(), condition.children.end(),
                       [&](const auto& child) { return conditionPropertiesKnown(*child, schema); });
}

// ---- Object paths ------------------------------------------------------------------------------

struct KeyValue {
    std::string name;
    Literal value;
};

// Splits a path such as Win32_Process.Handle="12" into the class name and its key values; at least
// one key is required. On false the outputs may be partly filled.
bool parsePath(std::string_view path, std::string& className, std::vector<KeyValue>& keys)
{
    // An optional "\\server\namespace:" before the class.
    if (path.substr(0, 2) == "\\\\") {
        const std::size_t colon = path.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::string_view location = path.substr(2, colon - 2);
        const std::size_t slash = location.find('\\');
        // The server name must be present but is not compared with anything. The namespace after
        // it has to be root\cimv2, in any letter case.
        if (slash == 0 || slash == std::string_view::npos || !sameText(location.substr(slash + 1), "root\\cimv2"))
            return false;
        path.remove_prefix(colon + 1);
    } else if (const std::size_t colon = path.find(':'); colon != std::string_view::npos
               && (path.find('.') == std::string_view::npos || colon < path.find('.'))) {
        // A colon counts as the end of a namespace just when it comes before the first dot. In
        // Win32_LogicalDisk.DeviceID="C:" it follows the dot and belongs to the value.
        if (!sameText(path.substr(0, colon), "root\\cimv2"))
            return false;
        path.remove_prefix(colon + 1);
    }
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    className = std::string(path.substr(0, dot));
    for (const char c : className)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    std::string_view rest = path.substr(dot + 1);
    while (true) {
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return false;
        KeyValue key;
        key.name = std::string(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);
        if (!rest.empty() && rest[0] == '"') {
            std::size_t at = 1;
            bool closed = false;
            while (at < rest.size()) {
                // Undoes the escaping of quotePathValue. Commas and equals signs inside the quotes
                // are plain text and do not end the key.
                if (rest[at] == '\\' && at + 1 < rest.size()) {
                    key.value.text += rest[at + 1];
                    at += 2;
                } else if (rest[at] == '"') {
                    closed = true;
                    ++at;
                    break;
                } else {
                    key.value.text += rest[at++];
                }
            }
            if (!closed)
                return false;
            key.value.kind = Literal::Kind::String;
            rest.remove_prefix(at);
        } else {
            // find() gives npos, the largest size_t, when no comma follows, so the minimum is then
            // the rest of the path. An unquoted value must be an integer.
            const std::size_t end = std::min(rest.find(','), rest.size());
            key.value.kind = Literal::Kind::Integer;
            key.value.text = std::string(rest.substr(0, end));
            if (!parseInteger(key.value.text, key.value.integer))
                return false;
            rest.remove_prefix(end);
        }
        keys.push_back(std::move(key));
        if (rest.empty())
            return true;
        if (rest[0] != ',')
            return false;
        // Another key must follow the comma: after a trailing one the next pass finds no "=" and
        // fails.
        rest.remove_prefix(1);
    }
}

} // namespace

Value Value::null()
{
    Value value;
    value.type = Type::Null;
    return value;
}

// In these factories the type tag names the field that holds the value; the evaluator reads the
// tag first and then that field.
Value Value::number(std::int64_t number)
{
    Value value;
    value.type = Type::Integer;
    value.integer = number;
    return value;
}

Value Value::flag(bool flag)
{
    Value value;
    value.type = Type::Boolean;
    value.boolean = flag;
    return value;
}

Value Value::string(std::string text)
{
    Value value;
    value.type = Type::String;
    value.text = std::move(text);
    return value;
}

Value Value::stringArray(std::vector<std::string> values)
{
    Value value;
    value.type = Type::StringArray;
    value.strings = std::move(values);
    return value;
}

// Names are unique without regard to letter case. Setting an existing one replaces its value but
// keeps its place and its first spelling.
void Object::set(const std::string& name, Value value)
{
    for (auto& property : m_properties)
        if (sameText(property.first, name)) {
            property.second = std::move(value);
            return;
        }
    m_properties.emplace_back(name, std::move(value));
}

// The pointer leads into the object itself, so a later set() can change what it shows. Null means
// the object has no such property.
const Value* Object::get(std::string_view name) const
{
    for (const auto& property : m_properties)
        if (sameText(property.first, name))
            return &property.second;
    return nullptr;
}

// Writes a value so that parsePath reads back the same text: C:\a becomes "C:\\a", quotes
// included.
std::string quotePathValue(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

Result runQuery(std::string_view text, const ObjectSource& source, const std::function<bool(const Object&)>& each)
{
    return runQuery(kCimv2Namespace, text, source, each);
}

// Checks syntax, then the class, then all property names, and asks the source for objects only
// after that. Matching objects go to `each` one at a time; when it returns false the listing stops
// early, and the result is still kOk.
Result runQuery(std::string_view nameSpace, std::string_view text, const ObjectSource& source,
                const std::function<bool(const Object&)>& each)
{
    std::vector<Token> tokens;
    Query query;
    if (!tokenize(text, tokens) || !Parser(tokens).parse(query))
        return kInvalidQuery;
    const std::vector<std::string>* schema = classProperties(nameSpace, query.className);
    if (schema == nullptr)
        return kInvalidClass;
    for (const std::string& property : query.properties)
        if (!knownProperty(*schema, property))
            return kInvalidQuery;
    if (query.where && !conditionPropertiesKnown(*query.where, *schema))
        return kInvalidQuery;

    for (const Object& object : source(canonicalClassName(nameSpace, query.className))) {
        if (query.where && !evaluate(*query.where, object))
            continue;
        if (query.properties.empty()) {
            if (!each(object))
                break;
            continue;
        }
        // The callback gets a temporary with the chosen properties, in the object's order and
        // spelling rather than the query's. Those whose names start with "__" come along unasked.
        Object projected(object.className());
        for (const auto& property : object.properties())
            if (property.first.rfind("__", 0) == 0 || knownProperty(query.properties, property.first))
                projected.set(property.first, property.second);
        if (!each(projected))
            break;
    }
    return kOk;
}

Result findObject(std::string_view path, const ObjectSource& source, Object& found)
{
    return findObject(kCimv2Namespace, path, source, found);
}

// `found` is written just on kOk. The first object that matches every given key wins, and any
// property of the class may serve as a key.
Result findObject(std::string_view nameSpace, std::string_view path, const ObjectSource& source, Object& found)
{
    std::string className;
    std::vector<KeyValue> keys;
    if (!parsePath(path, className, keys))
        return kInvalidObjectPath;
    const std::vector<std::string>* schema = classProperties(nameSpace, className);
    if (schema == nullptr)
        return kInvalidClass;
    for (const KeyValue& key : keys)
        if (!knownProperty(*schema, key.name))
            return kInvalidObjectPath;
    for (const Object& object : source(canonicalClassName(nameSpace, className))) {
        // Uses the comparison rules of queries, so a quoted "12" also finds an integer 12 and
        // strings match in any letter case.
        const bool all = std::all_of(keys.begin(), keys.end(),
                                     [&](const KeyValue& key) { return compare(object.get(key.name), "=", key.value); });
        if (all) {
            found = object;
            return kOk;
        }
    }
    return kNotFound;
}

} // namespace platform::wmi
