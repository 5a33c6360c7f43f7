pragma Singleton
import QtQuick 2.11
import QtQuick.Controls 2.3

// Colours, sizes and fonts shared by every page.
QtObject {
    readonly property int windowMinimumHeight: 650
    readonly property int windowMinimumWidth: 500

    readonly property string backgroundColor: "white"
    readonly property string footerColor: "#f6f6f6"
    readonly property string headerColor: "#0c3d6e"
    readonly property string widgetDisabledColor: "#6492b7"
    readonly property string errorColor: "#d0413f"
    readonly property string borderColor: "#cdcdcd"
    readonly property string borderSelectedColor: "#9fd4ff"
    readonly property string linkColor: "#459ce7"
    readonly property string defaultFontColor: "#303030"
    readonly property string featuredBorderColor: "#1c619e"
    readonly property string sidebarBackgroundColor: "#2E4F70"
    readonly property string sidebarContrastColor: "#213A52"
    readonly property string sidebarSelectedColor: "#1569BD"

    readonly property int headerHeight: 60
    readonly property int pageOffset: 25
    readonly property int widgetHeight: 40
    readonly property int widgetRadius: 6
    readonly property int editFieldRadius: 4

    readonly property int fontSize: 13
    // The medium family alone looks bold enough where the system renders it faithfully; other
    // systems need the bold flag as well.
    readonly property bool boldFont: unix
    readonly property int footerFontSize: 12
    readonly property string footerFontColor: "grey"
    readonly property string fontFamily: FontFactory.robotoRegular.name
    readonly property string boldFontFamily: FontFactory.robotoMedium.name

    readonly property string overlayColor: "#aa000000"
    readonly property int popupWidth: 470

    readonly property bool unix: qmlApp.runningOnUnix()
}
