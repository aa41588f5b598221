import QtQuick 2.15

// A list of the kind the program shows: rows of a QmlTreeProxyModel with the
// name read from jsonObject and the current row bound to the proxy's index.
ListView {
    id: list
    width: 200
    height: 400
    model: treeModel
    currentIndex: treeModel.index
    delegate: Text {
        height: 12
        text: jsonObject.name + (hasChildren ? (collapsed ? "+" : "-") : "")
    }

    function shownTexts() {
        var texts = [];
        for (var i = 0; i < count; ++i) {
            var item = itemAtIndex(i);
            texts.push(item ? item.text : "?");
        }
        return texts.join(",");
    }
}
